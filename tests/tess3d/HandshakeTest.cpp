/*
 * Tests how another program is run and how its result code is collected. The code travels in a
 * small text file: a pending value is written first, the program is started, and the waiting side
 * reads the file until a number replaces that value or the program ends. Shell scripts written on
 * the spot play the program, so each test decides what it prints, when it ends and how. Below that
 * level the tests cover starting, killing and reaping a child, its descriptors and error output,
 * and the search for the program.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tess3d/ChildProcess.h"
#include "tess3d/Handshake.h"
#include "tests/support/TempDir.h"

namespace pavio::tess3d {
namespace {

namespace fs = std::filesystem;
using pavio::testing::ReadWholeFile;
using pavio::testing::ScopedTempDir;
using pavio::testing::WriteWholeFile;

// A stand-in program: a small shell script, executable.
std::string Script(const fs::path& path, const std::string& body) {
    // Missing parent directories are made first, so a test can place a script at a nested path in
    // one call. Without the execute bits set below, the start would fail with EACCES.
    fs::create_directories(path.parent_path());
    WriteWholeFile(path.string(), "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path.string();
}

// Writes a code the way the tetrahedralizer does: beside, then renamed.
const char* const kWriteCode = "printf %s \"$1\" > swap.tmp.new && mv swap.tmp.new swap.tmp";

TEST(Handshake, ReadsTheCodeAsPercentDDoes) {
    struct Case {
        const char* text;
        int code;
    };
    // Text without a number reads as kPendingCode, just as "-999" does, so a file that is empty or
    // half written means waiting on, not a result. Digits before other characters still count
    // (12abc gives 12), and values too large for an int stop at its limits.
    const Case cases[] = {
        {"-999", kPendingCode},
        {"1", 1},
        {"-101", -101},
        {"  \n\t-105\n", -105},
        {"+7", 7},
        {"0", 0},
        {"12abc", 12},
        {"", kPendingCode},
        {"abc", kPendingCode},
        {"-", kPendingCode},
        {"- 5", kPendingCode},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHandshake(c.text), c.code) << '"' << c.text << '"';
}

TEST(Handshake, WritesTheCodeWithoutLineEndAndReadsItBack) {
    ScopedTempDir dir;
    // A missing file gives no value at all, which differs from a file whose text is not a number
    // yet.
    EXPECT_FALSE(ReadHandshake(dir.File("swap.tmp")).has_value());
    ASSERT_TRUE(WriteHandshake(dir.File("swap.tmp"), kPendingCode));
    EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "-999");
    // An empty optional is unequal to any int, so this line also proves that the read succeeded.
    EXPECT_EQ(ReadHandshake(dir.File("swap.tmp")), kPendingCode);
    ASSERT_TRUE(WriteHandshake(dir.File("swap.tmp"), -107));
    EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "-107");
    EXPECT_EQ(ReadHandshake(dir.File("swap.tmp")), -107);
    EXPECT_FALSE(WriteHandshake(dir.File("no such directory/swap.tmp"), 1));
}

// Only a file holds a code: a FIFO is never waited for, a link never followed
// nor written through, whoever writes the code.
TEST(Handshake, NeverWaitsForAFifoNorGoesThroughALink) {
    ScopedTempDir dir;
    // Opening a FIFO in the ordinary way blocks until its other end is opened, so a mistake here
    // would show as a test that hangs rather than one that fails.
    ASSERT_EQ(mkfifo("swap.tmp", 0600), 0);
    EXPECT_FALSE(ReadHandshake("swap.tmp").has_value());
    std::string failure;
    EXPECT_FALSE(WriteHandshake("swap.tmp", kPendingCode, &failure));
    EXPECT_EQ(failure, "non è un file regolare: è una FIFO");
    ASSERT_EQ(unlink("swap.tmp"), 0);

    WriteWholeFile("precious.txt", "7");
    // The link's target holds a valid number, so following the link would return 7 instead of no
    // value.
    ASSERT_EQ(symlink("precious.txt", "swap.tmp"), 0);
    EXPECT_FALSE(ReadHandshake("swap.tmp").has_value());
    // Writing succeeds by putting a regular file in the link's place; the target must still hold
    // its 7 afterwards.
    ASSERT_TRUE(WriteHandshake("swap.tmp", kPendingCode));
    EXPECT_FALSE(fs::is_symlink("swap.tmp"));
    EXPECT_EQ(ReadWholeFile("swap.tmp"), "-999");
    EXPECT_EQ(ReadWholeFile("precious.txt"), "7");
}

TEST(ChildProcess, PassesEachArgumentAsItIsInTheGivenDirectory) {
    ScopedTempDir dir;
    // Blanks, quotes and a semicolon in the path would break any start that went through a shell
    // command line. The script puts each argument in brackets on its own line, so an empty one
    // still shows, as [].
    const std::string program =
        Script(dir.path() / "bin dir; 'x'" / "stand in", "pwd > args.txt\nprintf '[%s]\\n' \"$@\" >> args.txt");
    const fs::path work = dir.path() / "work dir \"quoted\"";
    fs::create_directories(work);
    const std::vector<std::string> arguments = {"-u",         "25", "a path/with blanks.pnt", "it's; rm -rf x",
                                                "$HOME `id`", ""};
    ChildProcess child(program, arguments, work.string());
    while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Exit() has a value once Running() has returned false, and the lines below depend on that.
    ASSERT_TRUE(child.Exit().has_value());
    EXPECT_FALSE(child.Exit()->signalled);
    EXPECT_EQ(child.Exit()->status, 0);
    // args.txt is named relatively by the script, so finding it in the work directory proves where
    // the child ran. `$HOME` and `id` must arrive unexpanded. The canonical path keeps a symbolic
    // link above the temporary directory from spoiling the comparison with pwd.
    EXPECT_EQ(
        ReadWholeFile((work / "args.txt").string()),
        fs::canonical(work).string() + "\n[-u]\n[25]\n[a path/with blanks.pnt]\n[it's; rm -rf x]\n[$HOME `id`]\n[]\n");
}

TEST(ChildProcess, ReportsAStartThatFails) {
    ScopedTempDir dir;
    WriteWholeFile(dir.File("not executable"), "#!/bin/sh\n");
    const std::string program = Script(dir.path() / "ok", "exit 0");
    struct Case {
        std::string program, directory;
        int error;
        std::string message;  // in Italian, naming what could not be used
    };
    // A missing program and a missing directory both give ENOENT. Only the message tells them
    // apart, by naming the directory as well.
    const Case cases[] = {
        {dir.File("missing"), "", ENOENT,
         "Impossibile avviare " + dir.File("missing") + ": file o cartella inesistente"},
        {dir.File("not executable"), "", EACCES,
         "Impossibile avviare " + dir.File("not executable") + ": permesso negato"},
        {program, dir.File("no such directory"), ENOENT,
         "Impossibile avviare " + program + " nella cartella " + dir.File("no such directory") +
             ": file o cartella inesistente"},
    };
    for (const Case& c : cases) {
        try {
            ChildProcess child(c.program, {}, c.directory);
            // Reached only if the constructor returned; a start that fails has to be thrown from
            // there, before any child object exists.
            ADD_FAILURE() << c.program << " started";
        } catch (const ChildStartError& error) {
            EXPECT_EQ(error.error, c.error) << c.program << ": " << error.what();
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(ChildProcess, KillsAndReapsAChildThatHangs) {
    ScopedTempDir dir;
    // With exec the shell becomes the sleep and keeps its process number. Otherwise the kill would
    // end the shell and leave a sleep running behind it.
    const std::string program = Script(dir.path() / "hang", "exec sleep 100");
    pid_t pid;
    {
        ChildProcess child(program, {}, "");
        pid = child.Pid();
        EXPECT_TRUE(child.Running());
        child.Kill();
        // No pause stands between Kill() and this line, so the child's end has to be collected by
        // the time Running() answers.
        EXPECT_FALSE(child.Running());
        ASSERT_TRUE(child.Exit().has_value());
        EXPECT_TRUE(child.Exit()->signalled);
        // For a child ended by a signal, status holds the signal's number and not an exit code.
        EXPECT_EQ(child.Exit()->status, SIGKILL);
        EXPECT_EQ(DescribeExit(*child.Exit()), "segnale 9 (SIGKILL)");
    }
    {
        // This child is still running when the block ends, so its destructor has to do both the
        // killing and the reaping.
        ChildProcess child(program, {}, "");
        pid = child.Pid();
        EXPECT_TRUE(child.Running());
    }
    // Gone with its owner, and reaped: not even a zombie is left.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Gone, or a zombie that nobody can make run again.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // The third field of the stat file is the process state. Splitting at blanks finds it because
    // the names of the processes used here contain none. If the file has vanished the stream
    // fails, which also counts as gone.
    for (int k = 0; k < 3 && stat >> field; ++k) {}
    return !stat || field == "Z";
}

// A process that starts a child which sleeps, says the child's number, then waits to be ended.
pid_t ParentOfASleeper(const std::string& program, pid_t& sleeper) {
    // The sleeper is a grandchild of the test, so only the forked process knows its number; the
    // pipe brings it back.
    int numbers[2];
    EXPECT_EQ(pipe(numbers), 0);
    const pid_t parent = fork();
    if (parent == 0) {
        close(numbers[0]);
        ChildProcess child(program, {}, "");
        const pid_t pid = child.Pid();
        [[maybe_unused]] const ssize_t written = write(numbers[1], &pid, sizeof pid);
        // pause() returns after a handled signal, hence the loop. The forked process must not
        // leave this block, or it would go on running the test as a second copy.
        for (;;) pause();
    }
    // With its own write end still open, this process would wait forever in read() if the forked
    // one died before writing.
    close(numbers[1]);
    // The value stays at -1 when nothing arrives, and the caller stops on that before it uses the
    // number.
    sleeper = -1;
    EXPECT_EQ(read(numbers[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    close(numbers[0]);
    return parent;
}

TEST(ChildProcess, NeverOutlivesThisProcess) {
    ScopedTempDir dir;
    const std::string program = Script(dir.path() / "sleeper", "exec sleep 100");
    // Ended by a signal it handles, it kills the child and waits for it first;
    // killed outright, it takes the child with it all the same.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        pid_t sleeper = -1;
        const pid_t parent = ParentOfASleeper(program, sleeper);
        ASSERT_GT(sleeper, 0);
        EXPECT_FALSE(Gone(sleeper));
        kill(parent, signal);
        int status = 0;
        ASSERT_EQ(waitpid(parent, &status, 0), parent);
        // The parent has to die of the signal itself. A handler that cleaned up and then called
        // exit() would fail this check.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        // For the signals it can handle, the sleeper must be gone as soon as the parent has been
        // reaped. SIGKILL leaves no time for a handler, so there the loop below allows up to 200 *
        // 10 ms = 2 s.
        if (signal != SIGKILL) {
            EXPECT_TRUE(Gone(sleeper)) << "signal " << signal;
        }
        for (int k = 0; k < 200 && !Gone(sleeper); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Gone(sleeper)) << "signal " << signal;
    }
}

TEST(ChildProcess, KeepsOnlyTheDescriptorsItIsGiven) {
    ScopedTempDir dir;
    // O_CLOEXEC closes the descriptor at exec by default, so the script can see it only when
    // ChildProcess keeps it open on purpose.
    const int fd = open(dir.File("held").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The script ends with the status of test: 0 if its own descriptor table has this number, 1 if
    // not. A descriptor passed on must therefore keep its number.
    const std::string program = Script(dir.path() / "has-fd", "test -e /proc/$$/fd/" + std::to_string(fd));
    for (const bool inherited : {true, false}) {
        ChildOptions options;
        if (inherited) options.inherited = {fd};
        ChildProcess child(program, {}, "", options);
        while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(child.Exit()->status, inherited ? 0 : 1) << inherited;
    }
    close(fd);
}

TEST(ChildProcess, PassesOnItsStandardErrorAndKeepsItsLastLine) {
    ScopedTempDir dir;
    struct Case {
        std::string body;
        std::string lastLine;
    };
    // The last line that is not blank counts, with or without a line end. A carriage return ends a
    // line too, so a progress display yields its latest state, "avanti 90%". Control characters
    // appear as \x1B, a tab becomes a blank, and trailing blanks go.
    const Case cases[] = {
        {"echo primo >&2; printf 'secondo\n\n  \n' >&2", "secondo"},
        {"echo primo >&2; printf 'ultimo senza fine riga' >&2", "ultimo senza fine riga"},
        {"printf 'avanti 10%%\ravanti 90%%\r' >&2", "avanti 90%"},
        {"printf 'a\033[1mb\tc  \n' >&2", "a\\x1B[1mb c"},
        {"exit 0", ""},
    };
    for (const Case& c : cases) {
        // This process's own standard error, where the child's goes on, is a file for a moment.
        std::fflush(stderr);
        // The real standard error is kept in a second descriptor, to be put back once the child
        // has ended.
        const int saved = dup(STDERR_FILENO);
        const int file = open(dir.File("errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
        ChildOptions options;
        options.captureErrors = true;
        ChildProcess child(Script(dir.path() / "talker", c.body), {}, "", options);
        while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Restored only after the loop, so that what is passed on while the child runs lands in
        // the file.
        dup2(saved, STDERR_FILENO);
        close(saved);
        EXPECT_EQ(child.lastErrorLine(), c.lastLine) << c.body;
        // rfind with position 0 is a test for the beginning. Only the bodies that start with this
        // echo have a first line to look for in the file.
        if (c.body.rfind("echo primo", 0) == 0) {
            EXPECT_EQ(ReadWholeFile(dir.File("errors")).rfind("primo\n", 0), 0u) << c.body;
        }
    }
}

TEST(FindProgram, LooksBesideTheExecutableFirstThenOnThePath) {
    ScopedTempDir dir;
    const std::string own = Script(dir.path() / "own" / "dewall", "exit 0");
    const std::string onPath = Script(dir.path() / "second" / "dewall", "exit 0");
    fs::create_directories(dir.path() / "first" / "dewall");  // a directory is no program
    WriteWholeFile(dir.File("third/dewall"), "");             // nor is a file that cannot run
    Script(dir.path() / "dewall", "exit 0");                  // nor what lies in the current directory
    // The search meets a directory, an empty entry, a file that cannot run and at last the real
    // program. An empty PATH entry traditionally means the current directory, and here it has to
    // be skipped.
    const std::string path = (dir.path() / "first").string() + "::" + (dir.path() / "third").string() + ":" +
                             (dir.path() / "second").string();
    EXPECT_EQ(FindProgram("dewall", (dir.path() / "own").string(), path), own);
    EXPECT_EQ(FindProgram("dewall", (dir.path() / "nowhere").string(), path), onPath);
    EXPECT_EQ(FindProgram("dewall", "", ""), std::nullopt);
    // A lone colon is two empty entries, and neither may lead to a program.
    EXPECT_EQ(FindProgram("dewall", "", ":"), std::nullopt);
    // value_or keeps the test from throwing when nothing is found: the empty string then just
    // differs from "/".
    EXPECT_EQ(FindProgram("sh", "", "/usr/bin:/bin").value_or("").substr(0, 1), "/");
}

// What one wait came to: code means something only while error is empty, and rounds counts the
// calls of the function run between looks at the file.
struct WaitRun {
    int code = 0;
    std::optional<TetrahedralizerError> error;
    int rounds = 0;
};

// Runs one script as the tetrahedralizer and waits for its code. The pending value is written
// before each start: several waits share a directory, and the code left by the one before, such as
// 7, would otherwise be taken for the new one.
WaitRun Wait(const ScopedTempDir& dir, const std::string& body, int killAfterRounds = -1) {
    const std::string program = Script(dir.path() / "dewall", body);
    EXPECT_TRUE(WriteHandshake(dir.File("swap.tmp"), kPendingCode));
    ChildProcess child = StartTetrahedralizer({"dataset.tmp", "result.ttr"}, dir.path().string(), program);
    WaitRun run;
    try {
        run.code = WaitForResultCode(child, dir.File("swap.tmp"), [&] {
            // Rounds count from 1, so the default of -1 matches none of them and the child is left
            // alone.
            if (++run.rounds == killAfterRounds) child.Kill();
        });
    } catch (const TetrahedralizerError& error) {
        run.error = error;
    }
    return run;
}

TEST(WaitForResultCode, ReturnsTheCodeWhenItComes) {
    ScopedTempDir dir;
    // The script is started with the file names as its arguments, so `set --` first makes the code
    // its $1, which kWriteCode prints.
    const WaitRun late = Wait(dir, "sleep 0.3\nset -- 7\n" + std::string(kWriteCode));
    EXPECT_FALSE(late.error.has_value());
    EXPECT_EQ(late.code, 7);
    // It waited with pauses: a few tens of rounds, not the thousands of a loop that spins.
    EXPECT_GT(late.rounds, 5);
    EXPECT_LT(late.rounds, 1000);

    // Written just before the program ended: still the code, not a failure.
    const WaitRun quick = Wait(dir, "set -- -105\n" + std::string(kWriteCode) + "\nexit 1");
    EXPECT_FALSE(quick.error.has_value());
    EXPECT_EQ(quick.code, -105);

    // Something that is not a number yet is read again.
    const WaitRun garbled = Wait(dir, "printf 'x' > swap.tmp\nsleep 0.1\nset -- 3\n" + std::string(kWriteCode));
    EXPECT_EQ(garbled.code, 3);
}

TEST(WaitForResultCode, GivesUpWhenTheProgramEndsWithoutACode) {
    ScopedTempDir dir;
    struct Case {
        const char* what;
        std::string body;
        int killAfter;
        bool signalled;
        int status;
    };
    // None of these leaves a number behind. A clean exit with status 0 is still an error, since
    // only the file reports success, and the error carries how the child ended.
    const Case cases[] = {
        {"crash", "kill -SEGV $$", -1, true, SIGSEGV},
        {"exit without a code", "exit 3", -1, false, 3},
        {"a code that is no number", "printf 'abc' > swap.tmp\nexit 0", -1, false, 0},
        {"hangs until it is killed", "exec sleep 100", 3, true, SIGKILL},
    };
    for (const Case& c : cases) {
        const WaitRun run = Wait(dir, c.body, c.killAfter);
        ASSERT_TRUE(run.error.has_value()) << c.what;
        EXPECT_EQ(run.error->kind, TetrahedralizerError::Kind::EndedWithoutCode) << c.what;
        EXPECT_EQ(run.error->exit.signalled, c.signalled) << c.what;
        EXPECT_EQ(run.error->exit.status, c.status) << c.what;
    }
}

TEST(StartTetrahedralizer, SaysWhetherTheProgramIsMissingOrCannotStart) {
    ScopedTempDir dir;
    try {
        // A bare name is searched for, and not finding it is reported as NotFound.
        StartTetrahedralizer({}, "", "pavio-no-such-tetrahedralizer");
        FAIL() << "started";
    } catch (const TetrahedralizerError& error) {
        EXPECT_EQ(error.kind, TetrahedralizerError::Kind::NotFound);
    }
    WriteWholeFile(dir.File("dewall"), "not a program");
    try {
        // This file exists but has no execute bit, so the path is taken as it is and the start
        // itself fails, with EACCES as the reason.
        StartTetrahedralizer({}, "", dir.File("dewall"));
        FAIL() << "started";
    } catch (const TetrahedralizerError& error) {
        EXPECT_EQ(error.kind, TetrahedralizerError::Kind::NotStarted);
        EXPECT_EQ(error.error, EACCES);
    }
}

}  // namespace
}  // namespace pavio::tess3d
