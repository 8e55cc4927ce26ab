// Runs pavio-batch's entry point in the test process and collects what it printed.
#pragma once

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "tests/support/TempDir.h"

namespace pavio::testing {

struct BatchRun {
    int status;
    std::string out, err;
};

inline BatchRun RunPavioBatch(std::vector<std::string> args) {
    args.insert(args.begin(), "pavio-batch");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = batch::RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
    auto text = [](std::FILE* f) {
        std::string s;
        std::rewind(f);
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, got);
        std::fclose(f);
        return s;
    };
    return {status, text(out), text(err)};
}

// Runs pavio-batch once per argument list, in a fresh directory and under
// `locale`, after `prepare` wrote the inputs there. Returns every file the
// directory then holds, by name, and each run's status and messages under
// "status " and the run's second argument, the directory's name shown as DIR.
inline std::map<std::string, std::string> FilesOfRuns(const char* locale, const std::function<void()>& prepare,
                                                      std::vector<std::vector<std::string>> runs) {
    ScopedTempDir dir;
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string restore = previous ? previous : "C";
    EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is not installed (scripts/setup.sh makes it)";
    prepare();
    std::map<std::string, std::string> files;
    for (auto& args : runs) {
        const BatchRun run = RunPavioBatch(args);
        std::string err = run.err;
        for (std::size_t at; (at = err.find(dir.path().string())) != std::string::npos;)
            err.replace(at, dir.path().string().size(), "DIR");
        files["status " + args[1]] = std::to_string(run.status) + " " + err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    std::setlocale(LC_ALL, restore.c_str());
    return files;
}

// The same files with the same content, name by name.
inline void ExpectSameFiles(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    EXPECT_EQ(a.size(), b.size());
    for (const auto& [name, text] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        EXPECT_EQ(b.at(name), text) << name;
    }
}

}  // namespace pavio::testing
