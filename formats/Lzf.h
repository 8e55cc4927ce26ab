// LZF, the small byte-oriented compression behind "binary_compressed" point
// clouds: a decoder that never reads or writes beyond its buffers and says
// where and why a stream does not give the size it is said to give.
#pragma once

#include <cstddef>
#include <string_view>

namespace pavio {

enum class LzfFault {
    None,
    Overrun,      // the stream gives more than the room it was given
    BeforeStart,  // a back reference to before the first byte written
    CutShort,     // the stream ends inside a run or a back reference
    FewerBytes,   // the stream ends with the room not yet filled
};

struct LzfResult {
    LzfFault fault = LzfFault::None;
    std::size_t at = 0;       // offset in the stream of the run or reference at fault
    std::size_t written = 0;  // bytes given before the fault, or in all
};

// Decodes `stream` into exactly `size` bytes at `out`.
LzfResult LzfDecompress(std::string_view stream, char* out, std::size_t size);

// The most bytes one byte of an LZF stream can give: a three-byte back
// reference gives 264, and nothing gives more for its size.
inline constexpr std::size_t kLzfMostBytesPerByte = 88;

}  // namespace pavio
