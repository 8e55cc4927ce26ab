// The fault table: every bad input and every fault of the disk, the working
// directory or the system that Pavio has been tried against, one row each,
// and one runner that holds every row to the same promise: the command ends
// with a message in Italian (or does its work, where the row says so), the
// store is as it was, no file is damaged or left behind, and the process
// neither ends nor hangs.
//
// The rows live in one file per area (ImportRows.cpp, ExportRows.cpp,
// WorkingDirectoryRows.cpp, Tess3DRows.cpp, HrbfRows.cpp, SystemRows.cpp);
// FaultTable.h has what they share.
//
// Adding a row: name it, arrange the fault in the row's fresh directory
// (`arrange` runs there, in a process of the row's own, so it may take away
// permissions, limits or threads), say which command meets it and with which
// file, and what Pavio must do: Refused with a part of the message, or Done,
// with the files the command is to write. A reader that lands later adds its
// command to Command and its rows to its area's file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/FileCommands.h"
#include "tests/batch/BatchRun.h"
#include "tests/faults/FaultTable.h"
#include "tests/support/ModelOnScreen.h"
#include "tests/support/TempDir.h"

namespace pavio::faults {
namespace {

// ---- the state a command may damage ----

struct Entry {
    std::string kind;  // "file", "dir", "link -> target", "fifo", ...
    mode_t mode = 0;
    uid_t uid = 0;
    std::size_t hash = 0;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> Files(const fs::path& root) {
    std::map<std::string, Entry> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0) continue;
        Entry e{"other", info.st_mode & 07777, info.st_uid, 0};
        if (S_ISREG(info.st_mode)) {
            e.kind = "file";
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            e.hash = std::hash<std::string>()(text.str()) ^ static_cast<std::size_t>(info.st_size);
        } else if (S_ISDIR(info.st_mode)) {
            e.kind = "dir";
        } else if (S_ISLNK(info.st_mode)) {
            e.kind = "link -> " + fs::read_symlink(it->path(), ec).string();
        } else if (S_ISFIFO(info.st_mode)) {
            e.kind = "fifo";
        }
        files[it->path().lexically_relative(root).string()] = e;
    }
    return files;
}

// The C library's own texts, which must never reach the person; what a
// message quotes of a file (between quotes) is the file's.
std::string EnglishIn(const std::string& message) {
    std::string own;
    bool quoted = false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (quoted && message[i] == '\\') ++i;
        else if (message[i] == '"') quoted = !quoted;
        else if (!quoted) own += message[i];
    }
    for (int e = 1; e < 134; ++e) {
        const std::string text = std::strerror(e);
        if (text.rfind("Unknown error", 0) != 0 && own.find(text) != std::string::npos) return text;
    }
    return {};
}

bool RunCommand(Context& c, const Row& row) {
    const std::string path = (c.dir / row.file).string();  // an absolute file stays as it is
    const ChosenFile chosen{fs::path(path).filename().string(), path};
    auto chooseOpen = [&] { c.ui.openAnswers.push_back(chosen); };
    auto chooseSave = [&] { c.ui.saveAnswers.push_back(chosen); };
    switch (row.command) {
        case Command::ImportPoints: chooseOpen(); return c.doc.OnImportPoints();
        case Command::ImportModel: chooseOpen(); return c.doc.OnImportModel();
        case Command::ImportVrml: chooseOpen(); return c.doc.OnImportVrml();
        case Command::ImportExchange: chooseOpen(); return c.doc.OnImportExchange();
        case Command::ExportPoints: chooseSave(); return c.doc.OnExportPoints();
        case Command::ExportModel: chooseSave(); return c.doc.OnExportModel();
        case Command::ExportVrml: chooseSave(); return c.doc.OnExportVrml();
        case Command::Tess2D: return c.doc.OnTessellation2D();
        case Command::Tess3D: return c.doc.OnTessellation3D();
        case Command::Hrbf: return c.doc.OnHrbf();
        case Command::OpenDocument: chooseOpen(); return AskAndOpenDocument(c.doc);
        case Command::Batch: {
            const testing::BatchRun run = testing::RunPavioBatch(c.batch);
            c.ui.messages.push_back(run.err);
            if (run.status != row.batchStatus)
                c.Fail("pavio-batch ended with " + std::to_string(run.status) + ", not " +
                       std::to_string(row.batchStatus));
            return run.status == 0;
        }
    }
    return false;
}

bool Allowed(const std::string& path, const std::vector<std::string>& writes) {
    for (const std::string& w : writes)
        if (path == w) return true;
    return false;
}

// In the row's own process: arrange, run, check. Returns what went wrong.
std::vector<std::string> RunRow(const Row& row, const fs::path& dir) {
    Context c;
    c.dir = dir;
    c.doc.tetrahedralizerProgram = PAVIO_DEWALL;
    testing::PutModelOnScreen(c.store);
    row.arrange(c);
    const testing::StoreState storeBefore(c.store);
    const auto filesBefore = Files(dir);

    const bool done = RunCommand(c, row);
    if (c.helper.joinable()) c.helper.join();

    const auto filesAfter = Files(dir);
    for (const auto& [path, entry] : filesAfter) {
        if (path.find(".pavio-") != std::string::npos) c.Fail("a temporary file left behind: " + path);
        if (fs::path(path).filename() == kLockFileName) continue;  // every command may leave its lock file
        const auto before = filesBefore.find(path);
        if (before == filesBefore.end() ? !Allowed(path, row.writes)
                                        : !(before->second == entry) && !Allowed(path, row.writes))
            c.Fail("a file made or changed that the command was not to write: " + path + " (" + entry.kind + ")");
    }
    for (const auto& [path, entry] : filesBefore)
        if (!filesAfter.count(path) && entry.kind != "dir") c.Fail("a file gone: " + path);

    const std::string message = c.ui.messages.empty() ? std::string() : c.ui.messages.back();
    if (c.ui.messages.size() > 1) c.Fail("more than one message");
    std::string expected = row.message;
    if (const std::size_t at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.string());
    if (!expected.empty() && message.find(expected) == std::string::npos)
        c.Fail("the message \"" + message + "\" does not hold \"" + expected + "\"");
    if (const std::string english = EnglishIn(message); !english.empty())
        c.Fail("the message holds the system's English \"" + english + "\": " + message);
    if (row.outcome == Outcome::Refused) {
        if (done) c.Fail("the command did its work");
        if (message.empty()) c.Fail("no message");
        if (auto same = testing::SameStore(storeBefore, c.store); !same) c.Fail(same.message());
    } else if (row.outcome == Outcome::Done && !done) {
        c.Fail("the command failed: " + message);
    }
    if (c.ui.waitCursorDepth != 0 || c.ui.openWaitDialogs != 0) c.Fail("a wait cursor or dialog left");
    if (row.check) row.check(c);
    return c.failures;
}

// Every area's rows, in one table.
std::vector<Row> Table() {
    std::vector<Row> rows;
    for (auto area : {ImportRows, ExportRows, WorkingDirectoryRows, Tess3DRows, HrbfRows, SystemRows}) {
        std::vector<Row> more = area();
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return rows;
}

// ---- the runner ----

// Rows whose arrange takes away what the process needs to check for leaks at its end.
bool EndsWithoutLeakCheck(const std::string& name) { return name.rfind("NoThread", 0) == 0; }

class FaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(FaultTable, EndsWithAMessageAndDamagesNothing) {
    const Row& row = GetParam();
    testing::ScopedTempDir dir;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        alarm(120);  // a hang ends the row as killed by SIGALRM
        std::string report;
        for (const std::string& f : RunRow(row, dir.path())) report += f + "\n";
        const ssize_t written = write(pipeFds[1], report.data(), report.size());
        close(pipeFds[1]);
        const int status = written == static_cast<ssize_t>(report.size()) && report.empty() ? 0 : 1;
        if (EndsWithoutLeakCheck(row.name)) _exit(status);
        std::exit(status);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (row.outcome == Outcome::EndedBySignal) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status << "\n" << report;
        // Nothing is left of the file being written, and the old one is whole.
        for (const auto& [path, entry] : Files(dir.path()))
            EXPECT_EQ(path.find(".pavio-"), std::string::npos) << "a temporary file left behind: " << path;
        EXPECT_EQ(testing::ReadWholeFile(dir.File("kept.mdl")), "old");
        return;
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "the process ended by signal " << WTERMSIG(status)
                                      << (WTERMSIG(status) == SIGALRM ? " (it hung)" : "") << "\n"
                                      << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(Table()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pavio::faults
