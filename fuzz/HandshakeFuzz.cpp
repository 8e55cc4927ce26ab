// Fuzz target: "swap.tmp", the handshake with the tetrahedralizer: the code
// read from any text is what "%d" reads (blanks, a sign, digits, saturated
// beyond 32 bits; no digits: still waiting), read from the file it is that of
// its first 256 bytes, and a code written reads back as itself.
// Seeds: tests/data/tess3d/swap-*.tmp
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/FuzzSupport.h"
#include "tess3d/HandshakeFile.h"

namespace {

using namespace pavio;

// "%d" over the C locale's blanks, by way of the standard library's own parser.
int PercentD(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    std::size_t end = p;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == p) return tess3d::kPendingCode;
    // Leading zeros would only make from_chars see a longer number.
    while (p + 1 < end && text[p] == '0') ++p;
    const std::string digits = (negative ? "-" : "") + std::string(text.substr(p, end - p));
    int value = 0;
    const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return negative ? INT_MIN : INT_MAX;
    fuzz::Check(error == std::errc() && last == digits.data() + digits.size(), "digits that do not parse");
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Scratch scratch;
    scratch.Clear();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int code = tess3d::ParseHandshake(text);
    fuzz::Check(code == PercentD(text),
                "a code other than %d reads: " + std::to_string(code) + " / " + std::to_string(PercentD(text)));

    scratch.Write(tess3d::kHandshakeFile, data, size);
    const auto fromFile = tess3d::ReadHandshake(scratch.File(tess3d::kHandshakeFile));
    fuzz::Check(fromFile.has_value(), "a handshake file in a private directory that cannot be read");
    fuzz::Check(*fromFile == tess3d::ParseHandshake(text.substr(0, 256)), "the file reads another code");

    std::string failure;
    fuzz::Check(tess3d::WriteHandshake(scratch.File(tess3d::kHandshakeFile), code, &failure),
                "a handshake that cannot be written: " + failure);
    fuzz::Check(tess3d::ReadHandshake(scratch.File(tess3d::kHandshakeFile)) == code,
                "a code that reads back as another");
    return 0;
}
