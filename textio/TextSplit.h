// Cutting a text into pieces that threads can read apart: where a cut may
// fall without splitting what a reader reads whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace pavio::textio {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Where a text may be cut without splitting what its reader reads whole.
enum class Cut {
    AtBlank,    // between whitespace-separated tokens
    AtLineEnd,  // just after a line end (`eol`)
};

// Cuts `text` into `parts` consecutive pieces of about equal size, each cut
// moved forward to the next place `cut` allows; later pieces may be empty.
inline std::vector<std::string_view> SplitText(std::string_view text, std::size_t parts, Cut cut, char eol = '\n') {
    std::vector<std::string_view> pieces;
    pieces.reserve(parts);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* from = begin;
    for (std::size_t k = 0; k < parts; ++k) {
        const char* to = end;
        if (k + 1 < parts) {
            to = std::max(from, begin + static_cast<std::ptrdiff_t>(text.size() * (k + 1) / parts));
            if (cut == Cut::AtBlank) {
                while (to != end && !IsBlank(*to)) ++to;
            } else if (to != begin && to[-1] != eol) {
                const void* nl = to == end ? nullptr : std::memchr(to, eol, static_cast<std::size_t>(end - to));
                to = nl ? static_cast<const char*>(nl) + 1 : end;
            }
        }
        pieces.emplace_back(from, static_cast<std::size_t>(to - from));
        from = to;
    }
    return pieces;
}

}  // namespace pavio::textio
