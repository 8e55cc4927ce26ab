// Reading line-oriented text whose records have no count up front (OBJ, XYZ,
// ASCII STL and PLY bodies): the text is taken in rounds of a few megabytes,
// each round cut into one piece per thread where a record may begin; the
// pieces are parsed at once and taken in file order, so the result and its
// first fault are those of reading line after line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "parallel/Progress.h"
#include "parallel/Threads.h"
#include "textio/RecordReader.h"

namespace pavio::textio {

// Where a piece's parse stopped: the offset in the whole text of what was at
// fault, and the end of the message ("atteso ...").
struct LineFault {
    std::size_t offset = 0;
    std::string what;
};

// "Errore!! Il file F non è valido alla riga N: <what>", N being the line of `offset`.
[[noreturn]] void FailAtOffset(std::string_view text, const std::string& fileName, std::size_t offset,
                               std::string_view what);

// The character that ends lines: LF (a CR before it is no part of the line),
// or CR in a text that has no LF at all, as old Macintosh programs wrote them.
// Such a text is a single line by the first rule, which no line-oriented
// format fits, so the second rule changes no file that read before.
inline char LineEndOf(std::string_view text) {
    if (std::memchr(text.data(), '\n', text.size()) || !std::memchr(text.data(), '\r', text.size())) return '\n';
    return '\r';
}

// `text` with every CR made a LF, for the readers that go by LF: the same
// lines, the same line numbers, the same offsets.
inline std::string WithLfLineEnds(std::string_view text) {
    std::string copy(text);
    for (char& c : copy)
        if (c == '\r') c = '\n';
    return copy;
}

// A UTF-8 byte order mark, which some programs put before any text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Blanks inside a line; a '\r' before the line end is one of them.
inline bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline const char* SkipLineBlanks(const char* p, const char* end) {
    while (p != end && IsLineBlank(*p)) ++p;
    return p;
}
// The end of the token at `p`: the next blank or line end.
inline const char* TokenEnd(const char* p, const char* end) {
    while (p != end && !IsLineBlank(*p) && *p != '\n') ++p;
    return p;
}
// Just past the line end at or after `p`, or the end of the text.
inline const char* NextLine(const char* p, const char* end) {
    const void* nl = p == end ? nullptr : std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return nl ? static_cast<const char*>(nl) + 1 : end;
}

// The first offset at or after `from` where a line begins (the text's size at its end).
inline std::size_t LineStartFrom(std::string_view text, std::size_t from) {
    if (from == 0 || from >= text.size()) return std::min(from, text.size());
    if (text[from - 1] == '\n') return from;
    return static_cast<std::size_t>(NextLine(text.data() + from, text.data() + text.size()) - text.data());
}

// The text parsed between two reports of progress.
inline constexpr std::size_t kRoundBytes = std::size_t{8} << 20;

// Reads text[begin, end of text) in rounds of about `roundBytes`. `cut(offset)`
// gives the first offset at or after its argument where a piece may begin (the
// text's size if none). Each round is split into pieces there, at most one per
// thread, and for each piece, on a thread of its own,
//   count(slot, piece) -> std::size_t   (unless `count` is nullptr) how many of
//                                        something the piece holds, then
//   parse(slot, piece, earlier) -> std::optional<LineFault>
//                                        with `earlier` the counts of the round's
//                                        earlier pieces;
// then, on this thread, take(slot) for every piece in file order, and
// `progress` (nullable) position r once round r is taken. Slots are
// default-constructed once and handed to parse as the last take left them. The
// first fault in file order is thrown as TextFileError; out of memory in a
// piece is std::bad_alloc.
template <typename Slot, typename Cut, typename Count, typename Parse, typename Take>
void ReadInRounds(std::string_view text, std::size_t begin, const std::string& fileName, Cut cut, Count count,
                  Parse parse, Take take, parallel::Progress* progress, std::size_t roundBytes = kRoundBytes) {
    const std::size_t size = text.size();
    const std::size_t maxSlots =
        parallel::ParallelSlots(std::min(size - std::min(size, begin), roundBytes), kParallelReadMinBytes / 4);
    std::vector<Slot> states(maxSlots);
    std::vector<std::string_view> pieces(maxSlots);
    std::vector<std::size_t> counts(maxSlots);
    std::vector<std::optional<LineFault>> faults(maxSlots);
    std::vector<char> exhausted(maxSlots);
    std::size_t start = cut(begin);
    std::int64_t round = 0;
    while (start < size) {
        const std::size_t roundEnd = std::max(start + 1, cut(std::min(size, start + roundBytes)));
        const std::size_t length = roundEnd - start;
        const std::size_t n = std::min(maxSlots, parallel::ParallelSlots(length, kParallelReadMinBytes / 4));
        std::size_t from = start;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t to =
                k + 1 == n ? roundEnd : std::min(roundEnd, std::max(from, cut(start + length * (k + 1) / n)));
            pieces[k] = text.substr(from, to - from);
            from = to;
        }
        if constexpr (!std::is_same_v<Count, std::nullptr_t>) {
            parallel::RunSlots(n, [&](std::size_t k) { counts[k] = count(states[k], pieces[k]); });
        }
        parallel::RunSlots(n, [&](std::size_t k) {
            std::size_t earlier = 0;
            for (std::size_t j = 0; j < k; ++j) earlier += counts[j];
            exhausted[k] = 0;
            try {
                faults[k] = parse(states[k], pieces[k], earlier);
            } catch (const std::bad_alloc&) {
                exhausted[k] = 1;
            }
        });
        for (std::size_t k = 0; k < n; ++k) {
            if (exhausted[k]) throw std::bad_alloc();
            if (faults[k]) FailAtOffset(text, fileName, faults[k]->offset, faults[k]->what);
            take(states[k]);
        }
        if (progress) progress->AdvanceTo(round);
        ++round;
        start = roundEnd;
    }
}

}  // namespace pavio::textio
