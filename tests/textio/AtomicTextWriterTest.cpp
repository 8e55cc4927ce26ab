#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

bool Write(const std::string& target, const std::string& text, textio::AtomicTextWriter* keep = nullptr) {
    textio::AtomicTextWriter local(target);
    textio::AtomicTextWriter& out = keep ? *keep : local;
    if (!out.Open()) return false;
    out.Put(text);
    return out.Commit();
}

std::vector<std::string> Names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode;
}

// A link is followed: the file it names is replaced, with the temporary file
// beside that one, and the link stays a link.
TEST(AtomicTextWriter, FollowsSymbolicLinks) {
    ScopedTempDir dir;
    fs::create_directory("a");
    fs::create_directory("b");
    WriteWholeFile("a/real.txt", "old");
    chmod("a/real.txt", 0640);
    fs::create_symlink("../a/real.txt", "b/link");
    fs::create_symlink("link", "b/link2");  // a link to a link, relative to its own directory
    {
        textio::AtomicTextWriter out("b/link2");
        ASSERT_TRUE(out.Open());
        EXPECT_EQ(out.destination(), "b/../a/real.txt");
        EXPECT_EQ(Names("b"), (std::vector<std::string>{"link", "link2"}));
        EXPECT_EQ(Names("a").size(), 2u);  // real.txt and the temporary file
        out.Put("new");
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_TRUE(fs::is_symlink("b/link") && fs::is_symlink("b/link2"));
    EXPECT_EQ(ReadWholeFile("a/real.txt"), "new");
    EXPECT_EQ(Mode("a/real.txt") & 07777, 0640u);
    EXPECT_EQ(Names("a"), std::vector<std::string>{"real.txt"});

    // A link to nothing yet creates the file it names; a loop of links is refused.
    fs::create_symlink("../a/fresh.txt", "b/dangling");
    EXPECT_TRUE(Write("b/dangling", "made"));
    EXPECT_EQ(ReadWholeFile("a/fresh.txt"), "made");
    fs::create_symlink("loop2", "loop1");
    fs::create_symlink("loop1", "loop2");
    textio::AtomicTextWriter loop("loop1");
    EXPECT_FALSE(loop.Open());
    EXPECT_EQ(loop.failure(), "troppi collegamenti simbolici in sequenza");
}

// The replacement keeps the old file's permission bits, and its owner where the process may set it.
TEST(AtomicTextWriter, KeepsPermissionsAndOwner) {
    ScopedTempDir dir;
    const mode_t mask = umask(022);
    WriteWholeFile("private.txt", "secret");
    chmod("private.txt", 0600);
    EXPECT_TRUE(Write("private.txt", "still secret"));
    EXPECT_EQ(Mode("private.txt") & 07777, 0600u);
    EXPECT_TRUE(Write("new.txt", "x"));
    EXPECT_EQ(Mode("new.txt") & 07777, 0644u);
    umask(mask);
    if (geteuid() == 0) {
        ASSERT_EQ(chown("private.txt", 65534, 65534), 0);
        EXPECT_TRUE(Write("private.txt", "theirs"));
        struct stat info {};
        stat("private.txt", &info);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}

// What is not a regular file is written into directly, never replaced:
// devices, and FIFOs while something reads them.
TEST(AtomicTextWriter, WritesDevicesAndFifosDirectly) {
    ScopedTempDir dir;
    textio::AtomicTextWriter null("/dev/null");
    EXPECT_TRUE(Write("/dev/null", "nothing", &null));
    EXPECT_TRUE(null.direct());
    EXPECT_TRUE(S_ISCHR(Mode("/dev/null")));

    textio::AtomicTextWriter full("/dev/full");
    EXPECT_FALSE(Write("/dev/full", "too much", &full));
    EXPECT_EQ(full.failure(), "spazio esaurito sul dispositivo");

    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    textio::AtomicTextWriter unread("pipe");
    EXPECT_FALSE(unread.Open());  // at once: nothing waits for a reader
    EXPECT_EQ(unread.failure(), "è una FIFO che nessun programma sta leggendo");

    const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    textio::AtomicTextWriter fifo("pipe");
    ASSERT_TRUE(fifo.Open());
    EXPECT_FALSE(fifo.seekable());
    fcntl(reader, F_SETFL, 0);  // with the writer there, reading waits for its text
    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, got);
    });
    const std::string text(300000, 'x');  // more than a pipe holds
    fifo.Put(text);
    EXPECT_TRUE(fifo.Commit());
    drain.join();
    close(reader);
    EXPECT_EQ(received, text);
    EXPECT_TRUE(S_ISFIFO(Mode("pipe")));

    // A reader that goes away makes the write fail; it does not end the process.
    const int quitter = open("pipe", O_RDONLY | O_NONBLOCK);
    textio::AtomicTextWriter broken("pipe");
    ASSERT_TRUE(broken.Open());
    close(quitter);
    broken.Put(text);
    EXPECT_FALSE(broken.Commit());
    EXPECT_EQ(broken.failure(), "nessun programma legge più i dati scritti");
}

// A signal that ends the process while a file is written takes the temporary file with it.
TEST(AtomicTextWriter, ASignalThatEndsTheProcessLeavesNoTemporaryFile) {
    ScopedTempDir dir;
    WriteWholeFile("kept.txt", "old");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            textio::AtomicTextWriter out("kept.txt");
            if (!out.Open()) _exit(3);
            out.Put(std::string(1 << 21, 'y'));
            raise(signal);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Names("."), std::vector<std::string>{"kept.txt"});
        EXPECT_EQ(ReadWholeFile("kept.txt"), "old");
    }
}

}  // namespace
}  // namespace pavio
