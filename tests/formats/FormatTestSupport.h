// What the format tests share: running the independent tools they check
// Pavio against (meshio, Assimp, the point-cloud library's converters), and a
// progress that records what a reader or a writer tells it.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "parallel/Progress.h"

namespace pavio::testing {

// Runs a shell command; its status and its standard output and error together.
inline std::pair<int, std::string> RunTool(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    return {pclose(pipe), output};
}

// Whether `program` is found on the PATH.
inline bool HasProgram(const std::string& program) {
    return RunTool("command -v " + program + " >/dev/null").first == 0;
}

class RecordingProgress final : public parallel::Progress {
public:
    std::int64_t range = -1;  // the last one told; -1 for none
    std::vector<std::int64_t> positions;

protected:
    void ShowRange(std::int64_t count) override { range = count; }
    void ShowPosition(std::int64_t position) override { positions.push_back(position); }
};

}  // namespace pavio::testing
