/*
 * Exercises the lock on a working directory and the private directory a program makes for itself.
 * The lock is tried between two real processes: a forked child takes it, signals through a pipe
 * and holds it while the parent waits. Each test first moves into a temporary directory of its
 * own, on which the relative file names depend.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/CommandError.h"
#include "model/WorkingDirectory.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

namespace fs = std::filesystem;

TEST(WorkingDirectoryLock, ARunWaitsForTheOneThatHoldsItAndSaysSoOnce) {
    testing::ScopedTempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const WorkingDirectoryLock lock("", {});
        // Sent only once the lock is held, so the parent's blocking read cannot return before
        // there is something to wait for.
        [[maybe_unused]] const ssize_t told = write(ready[1], "x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Written while the lock is still held: if the parent finds this file after locking, it
        // really waited.
        testing::WriteWholeFile("released", "");
        // Runs no destructors, so the child's copy of dir does not delete the directory the parent
        // is still using. The lock goes with the process.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    int waits = 0;
    {
        const WorkingDirectoryLock lock("", [&] { ++waits; });
        EXPECT_TRUE(fs::exists("released"));
        EXPECT_GE(lock.descriptor(), 0);
    }
    EXPECT_EQ(waits, 1);
    int status = 0;
    waitpid(holder, &status, 0);
    // Free: taken at once.
    const WorkingDirectoryLock again(dir.path(), [&] { ++waits; });
    EXPECT_EQ(waits, 1);
    close(ready[0]);
    close(ready[1]);
}

TEST(WorkingDirectoryLock, TakesOnlyAFileOfItsOwn) {
    testing::ScopedTempDir dir;
    // Where nothing can be written, nothing is locked, and nothing refused.
    EXPECT_EQ(WorkingDirectoryLock("missing", {}).descriptor(), -1);
    struct Case {
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {[] { symlink("elsewhere", kLockFileName); }, "è un collegamento simbolico"},
        {[] { mkfifo(kLockFileName, 0600); }, "non è un file regolare"},
        {[] { fs::create_directory(kLockFileName); }, "è una cartella"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case made. It removes a symbolic link itself, not its target,
        // and does nothing on the first pass.
        fs::remove(kLockFileName);
        c.make();
        try {
            WorkingDirectoryLock lock("", {});
            ADD_FAILURE() << "locked through " << c.reason;
        } catch (const CommandError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("Errore!! Impossibile bloccare la cartella di lavoro per questa esecuzione\n") +
                          kLockFileName + ": " + c.reason);
        }
    }
    // Creating a file through the dangling link would have made its target.
    EXPECT_FALSE(fs::exists("elsewhere"));
}

TEST(PrivateWorkingDirectory, IsPrivateAndGoesWithItsProgramOrAtTheNextStart) {
    testing::ScopedTempDir dir;
    const fs::path parent = dir.path() / "pavio";
    fs::path first;
    {
        auto own = PrivateWorkingDirectory::CreateIn(dir.path());
        ASSERT_TRUE(own);
        first = own->path();
        EXPECT_EQ(first.parent_path(), parent);
        struct stat info {};
        ASSERT_EQ(stat(first.c_str(), &info), 0);
        // The mask takes in the set-id and sticky bits too, so none of them may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        testing::WriteWholeFile((first / "tri.node").string(), "3 2 0 0\n");
    }
    EXPECT_FALSE(fs::exists(first));

    // One left by a program that ended without removing it goes; a living program's stays.
    const auto alive = PrivateWorkingDirectory::CreateIn(dir.path());
    ASSERT_TRUE(alive);
    const fs::path left = parent / "work-left1";
    fs::create_directory(left);
    testing::WriteWholeFile((left / "result.ttr").string(), "0\n");
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    fs::last_write_time(left, old);
    // Both directories are made equally old, so age alone cannot explain why one is removed and
    // the other stays.
    fs::last_write_time(alive->path(), old);
    const auto next = PrivateWorkingDirectory::CreateIn(dir.path());
    ASSERT_TRUE(next);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(alive->path()));
    EXPECT_NE(next->path(), alive->path());
}

}  // namespace
}  // namespace pavio
