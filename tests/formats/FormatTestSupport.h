// What the format tests share: running the independent tools they check
// Pavio against (meshio, Assimp, the point-cloud library's converters), and a
// waiting dialog that records what a reader tells its bars.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/UserInterface.h"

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

class RecordingDialog : public WaitDialog {
public:
    void SetText(int, std::string_view) override {}
    void SetRange(int bar, std::int64_t count) override { ranges[bar] = count; }
    void SetPos(int bar, std::int64_t position) override { positions[bar].push_back(position); }
    void Refresh() override {}
    std::map<int, std::int64_t> ranges;
    std::map<int, std::vector<std::int64_t>> positions;
};

}  // namespace pavio::testing
