// The LZF decoder: each kind of run and back reference (overlapping, the
// farthest, the longest) gives its bytes, and a stream that overruns its
// room, reaches before its start, is cut short or gives too little is
// refused at the right offset without a byte written beyond the room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/Lzf.h"

namespace pavio {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

struct GoodStream {
    const char* name;
    std::string stream;
    std::string expected;
};

class LzfGoodTest : public ::testing::TestWithParam<GoodStream> {};

TEST_P(LzfGoodTest, GivesItsBytes) {
    const GoodStream& c = GetParam();
    std::string out(c.expected.size(), '?');
    const LzfResult result = LzfDecompress(c.stream, out.data(), out.size());
    EXPECT_EQ(result.fault, LzfFault::None);
    EXPECT_EQ(result.written, c.expected.size());
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LzfGoodTest,
    ::testing::Values(GoodStream{"Empty", "", ""}, GoodStream{"OneRun", Bytes({2}) + "abc", "abc"},
                      // "ab", then 3 bytes from 2 back, overlapping what it writes.
                      GoodStream{"OverlappingReference", Bytes({1, 'a', 'b', 1 << 5, 1}), "ababa"},
                      // Length 7 + 10 + 2 = 19 from 1 back.
                      GoodStream{"LongReference", Bytes({0, 'z', 7 << 5, 10, 0}), std::string(20, 'z')},
                      // 264 bytes, the most one reference gives.
                      GoodStream{"LongestReference", Bytes({0, 'q', 7 << 5, 255, 0}), std::string(265, 'q')},
                      GoodStream{"RunsAndReferences", Bytes({3, 'a', 'b', 'c', 'd', 1 << 5, 3, 0, 'e', 2 << 5, 4}),
                                 "abcdabcedabc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lzf, ReachesBackAsFarAsItsEncodingAllows) {
    // 8192 distinct-enough bytes, then 3 bytes copied from 8192 back.
    std::string stream, expected;
    for (int run = 0; run < 256; ++run) {
        stream += static_cast<char>(31);
        for (int k = 0; k < 32; ++k) {
            const char c = static_cast<char>((run * 32 + k) * 7);
            stream += c;
            expected += c;
        }
    }
    stream += Bytes({(1 << 5) | 0x1f, 0xff});
    expected += expected.substr(0, 3);
    std::string out(expected.size(), '?');
    const LzfResult result = LzfDecompress(stream, out.data(), out.size());
    ASSERT_EQ(result.fault, LzfFault::None);
    EXPECT_EQ(out, expected);
}

struct BadStream {
    const char* name;
    std::string stream;
    std::size_t room;
    LzfFault fault;
    std::size_t at;       // of the run or reference at fault
    std::size_t written;  // before it
};

class LzfBadTest : public ::testing::TestWithParam<BadStream> {};

TEST_P(LzfBadTest, IsRefusedWithinItsRoom) {
    const BadStream& c = GetParam();
    // A guard byte past the room, which nothing may touch.
    std::string out(c.room + 1, '#');
    const LzfResult result = LzfDecompress(c.stream, out.data(), c.room);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.at, c.at);
    EXPECT_EQ(result.written, c.written);
    EXPECT_EQ(out.back(), '#');
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LzfBadTest,
    ::testing::Values(BadStream{"RunBeyondTheRoom", Bytes({1, 'a', 'b', 2}) + "xyz", 4, LzfFault::Overrun, 3, 2},
                      BadStream{"ReferenceBeyondTheRoom", Bytes({0, 'a', 2 << 5, 0}), 4, LzfFault::Overrun, 2, 1},
                      BadStream{"ReferenceBeforeTheStart", Bytes({0, 'a', 1 << 5, 1}), 8, LzfFault::BeforeStart, 2, 1},
                      BadStream{"ReferenceFirst", Bytes({1 << 5, 0}), 8, LzfFault::BeforeStart, 0, 0},
                      BadStream{"RunCutShort", Bytes({4, 'a', 'b'}), 8, LzfFault::CutShort, 0, 0},
                      BadStream{"ReferenceWithoutItsDistance", Bytes({0, 'a', 1 << 5}), 8, LzfFault::CutShort, 2, 1},
                      BadStream{"LongReferenceCutShort", Bytes({0, 'a', 7 << 5, 3}), 16, LzfFault::CutShort, 2, 1},
                      BadStream{"FewerBytes", Bytes({2, 'a', 'b', 'c'}), 5, LzfFault::FewerBytes, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pavio
