// pavio-batch runs that share a working directory, each a process of its own:
// they take turns instead of each other's exchange files, and a run that is
// ended takes its tetrahedralizer with it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// A stand-in tetrahedralizer called "dewall", first on the PATH of the runs started after this.
void StandInOnThePath(const fs::path& directory, const std::string& body) {
    fs::create_directories(directory);
    const std::string path = (directory / "dewall").string();
    WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    const char* old = std::getenv("PATH");
    setenv("PATH", (directory.string() + ":" + (old ? old : "")).c_str(), 1);
}

// pavio-batch with `args` in a process of its own; its messages go to `errors`.
pid_t StartBatch(const std::vector<std::string>& args, const std::string& errors) {
    const pid_t pid = fork();
    if (pid == 0) {
        const testing::BatchRun run = testing::RunPavioBatch(args);
        WriteWholeFile(errors, run.err);
        _exit(run.status);
    }
    return pid;
}

int StatusOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gone, or a zombie that nobody can make run again.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int k = 0; k < 3 && stat >> field; ++k) {}
    return !stat || field == "Z";
}

std::string Points(int n) {
    std::string text = std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        text += std::to_string(k % 3) + " " + std::to_string((k * 7) % 5) + " " + std::to_string(k) + "\n";
    return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SharedWorkdir, RunsInOneFolderTakeTurnsAndEachExportsItsOwnMesh) {
    testing::ScopedTempDir dir;
    const std::string work = dir.File("work");
    fs::create_directory(work);
    // Slow enough for the runs to meet; its one tetrahedron is of the dataset's last four points.
    StandInOnThePath(dir.path() / "bin",
                     "eval dataset=\\${$(($# - 1))}; n=$(head -n 1 \"$dataset\"); sleep 0.2; "
                     "printf '1\\n%d %d %d %d\\n' $((n - 4)) $((n - 3)) $((n - 2)) $((n - 1)) > result.ttr; "
                     "printf 1 > swap.tmp");
    const int runs = 5;
    std::vector<pid_t> pids;
    for (int k = 0; k < runs; ++k) {
        const std::string name = "set" + std::to_string(k);
        WriteWholeFile(name + ".pnt", Points(5 + k));
        pids.push_back(StartBatch(
            {"--workdir", work, "--import-points", name + ".pnt", "--tess3d", "--export-model", name + ".mdl"},
            name + ".err"));
    }
    std::size_t waited = 0;
    for (int k = 0; k < runs; ++k) {
        const std::string name = "set" + std::to_string(k);
        const int n = 5 + k;
        EXPECT_EQ(StatusOf(pids[k]), 0) << ReadWholeFile(name + ".err");
        const std::string errors = ReadWholeFile(name + ".err");
        EXPECT_LE(Count(errors, "attendo che finisca un'altra esecuzione nella cartella"), 1u) << errors;
        waited += Count(errors, "attendo che finisca un'altra esecuzione nella cartella " + work + "\n");
        // Its own points, and the four faces of its own tetrahedron.
        std::istringstream model(ReadWholeFile(name + ".mdl"));
        int points = 0, triangles = 0;
        model >> points;
        float coordinate;
        for (int c = 0; c < 3 * points; ++c) model >> coordinate;
        model >> triangles;
        EXPECT_EQ(points, n) << name;
        EXPECT_EQ(triangles, 4) << name;
        for (int v, c = 0; c < 3 * triangles && model >> v; ++c) EXPECT_TRUE(v >= n - 4 && v < n) << name << " " << v;
    }
    EXPECT_GE(waited, 1u) << "no run waited for another";
}

// Ended by a signal (or killed outright), a run leaves no tetrahedralizer that
// would write its late result for the next run to take.
TEST(SharedWorkdir, AnEndedRunTakesItsTetrahedralizerWithIt) {
    testing::ScopedTempDir dir;
    StandInOnThePath(dir.path() / "bin",
                     "echo $$ > pid; sleep 1; printf '1\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp");
    WriteWholeFile("set.pnt", Points(6));
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        fs::remove("pid");
        const pid_t batch = StartBatch({"--import-points", "set.pnt", "--tess3d"}, "batch.err");
        pid_t standIn = 0;
        for (int k = 0; k < 500 && standIn <= 0; ++k) {
            std::ifstream in("pid");
            if (!(in >> standIn)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(standIn, 0);
        kill(batch, signal);
        EXPECT_EQ(StatusOf(batch), 128 + signal);
        if (signal != SIGKILL) {
            EXPECT_TRUE(Gone(standIn));  // before the run ended
        }
        for (int k = 0; k < 200 && !Gone(standIn); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Gone(standIn));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_FALSE(fs::exists("result.ttr"));
        EXPECT_NE(ReadWholeFile("swap.tmp"), "1");
    }
}

}  // namespace
}  // namespace pavio
