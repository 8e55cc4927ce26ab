#include "formats/Lzf.h"

#include <cstring>

namespace pavio {

LzfResult LzfDecompress(std::string_view stream, char* out, std::size_t size) {
    const auto* const in = reinterpret_cast<const unsigned char*>(stream.data());
    const std::size_t inSize = stream.size();
    std::size_t ip = 0, op = 0;
    while (ip < inSize) {
        const std::size_t start = ip;
        const unsigned ctrl = in[ip++];
        if (ctrl < 32) {
            // A run of ctrl + 1 bytes as they are.
            const std::size_t length = ctrl + 1;
            if (length > inSize - ip) return {LzfFault::CutShort, start, op};
            if (length > size - op) return {LzfFault::Overrun, start, op};
            std::memcpy(out + op, in + ip, length);
            ip += length;
            op += length;
            continue;
        }
        // A back reference: length - 2 in the top three bits (7: plus the next
        // byte), distance - 1 in the low five bits and the byte after.
        std::size_t length = ctrl >> 5;
        if (ip == inSize) return {LzfFault::CutShort, start, op};
        if (length == 7) {
            length += in[ip++];
            if (ip == inSize) return {LzfFault::CutShort, start, op};
        }
        length += 2;
        const std::size_t distance = ((static_cast<std::size_t>(ctrl & 0x1f) << 8) | in[ip++]) + 1;
        if (length > size - op) return {LzfFault::Overrun, start, op};
        if (distance > op) return {LzfFault::BeforeStart, start, op};
        char* to = out + op;
        const char* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            // Overlapping: each byte may be one just written.
            for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
        }
        op += length;
    }
    if (op != size) return {LzfFault::FewerBytes, ip, op};
    return {LzfFault::None, ip, op};
}

}  // namespace pavio
