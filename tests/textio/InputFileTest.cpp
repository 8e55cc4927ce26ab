#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "textio/InputFile.h"

namespace pavio {
namespace {

TEST(InputFile, ReadsWholeFilesAndSaysWhyNot) {
    testing::ScopedTempDir dir;
    const std::string text(3 << 20, 'a');
    testing::WriteWholeFile("big.txt", text);
    testing::WriteWholeFile("empty.txt", "");
    textio::InputFile file;
    ASSERT_TRUE(file.Open("big.txt"));
    EXPECT_EQ(file.text(), text);
    EXPECT_TRUE(file.intact());
    ASSERT_TRUE(file.Open("empty.txt"));
    EXPECT_TRUE(file.text().empty());
    EXPECT_FALSE(file.Open("missing.txt"));
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_FALSE(file.Open("."));
    EXPECT_EQ(file.error(), EISDIR);
}

// What never ends (/dev/zero), waits for a writer (a FIFO) or is no file at
// all is refused at once, with its reason.
TEST(InputFile, RefusesWhatIsNotARegularFile) {
    testing::ScopedTempDir dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "non è un file regolare: è un dispositivo a caratteri"},
        {"pipe", "non è un file regolare: è una FIFO"},
        {".", "è una cartella"},
        {"missing", "file o cartella inesistente"},
    };
    for (const Case& c : cases) {
        textio::InputFile file;
        EXPECT_FALSE(file.Open(c.path)) << c.path;
        EXPECT_EQ(file.reason(), c.reason);
        std::string reason;
        EXPECT_FALSE(textio::IsReadableFile(c.path, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// A file cut short while it is read must not end the process: the part that
// went missing reads as zeros and the file says it is not intact.
TEST(InputFile, AFileCutShortWhileMappedReadsAsZerosAndIsNotIntact) {
    testing::ScopedTempDir dir;
    const std::size_t size = 1 << 20;
    testing::WriteWholeFile("shrinking.txt", std::string(size, '7'));
    textio::InputFile file;
    ASSERT_TRUE(file.Open("shrinking.txt"));
    textio::InputFile other;
    ASSERT_TRUE(other.Open("shrinking.txt"));
    ASSERT_EQ(truncate("shrinking.txt", 4096), 0);
    std::size_t sevens = 0, zeros = 0;
    for (char c : file.text()) (c == '7' ? sevens : zeros) += 1;
    EXPECT_EQ(sevens, 4096u);
    EXPECT_EQ(zeros, size - 4096);
    EXPECT_FALSE(file.intact());
    EXPECT_EQ(other.text()[0], '7');
    textio::InputFile later;
    ASSERT_TRUE(later.Open("shrinking.txt"));
    EXPECT_EQ(later.text().size(), 4096u);
    EXPECT_TRUE(later.intact());
}

}  // namespace
}  // namespace pavio
