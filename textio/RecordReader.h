// Reading counted lists of numbers as formatted input reads them: any
// whitespace between numbers, lines not counted but for the messages. A
// scanner takes one number at a time; ReadRecords takes a list of records
// of k numbers each, split over threads when it is long, with the same
// result and the same first fault as reading it one number after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parallel/Progress.h"
#include "parallel/Threads.h"
#include "textio/Numbers.h"
#include "textio/TextFileError.h"
#include "textio/TextSplit.h"

namespace pavio::textio {

// The 1-based number of the line that holds offset `pos` of `text`.
std::size_t LineNumberAt(std::string_view text, std::size_t pos);

// Refuses a text that opens with a NUL byte (a binary or zero-filled file) at
// line 1, before anything scans the rest of it: no text format opens so, and
// every reader would refuse its first token anyway. Throws TextFileError.
void CheckTextHead(std::string_view text, const std::string& fileName);

// Reads whitespace-separated numbers one at a time; blanks, tabs, CR and LF
// are interchangeable separators. Failures throw TextFileError naming the
// file and the line of the token at fault.
class NumberScanner {
public:
    NumberScanner(std::string_view text, std::string fileName) : m_text(text), m_file(std::move(fileName)) {
        CheckTextHead(m_text, m_file);
    }

    // `what` names the expected item in the message ("il numero dei punti").
    std::int32_t Int(std::string_view what);
    float Float(std::string_view what);
    // The next token, or fails with "atteso <what>, trovata la fine del file".
    std::string_view Token(std::string_view what);
    bool AtEnd();  // only whitespace left

    std::string_view text() const { return m_text; }
    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_text.size() - m_pos; }
    const std::string& fileName() const { return m_file; }
    void SetPosition(std::size_t pos) { m_pos = pos; }

    // Throws a TextFileError at the last token taken: "... alla riga N: atteso <expected>".
    [[noreturn]] void Fail(const std::string& expected) const;
    // A count of `count` records, each of at least `minBytes` characters with
    // its separator, that the rest of the text cannot hold is refused before
    // anyone reserves room for them.
    void CheckRoom(std::int64_t count, std::int64_t minBytes, std::string_view what) const;

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_tokenStart = 0;
    std::string m_file;
};

// Texts shorter than this are read on the calling thread alone.
inline constexpr std::size_t kParallelReadMinBytes = 1 << 20;

// How a record's numbers are read. A codec has
//   using Record = ...;  static constexpr std::size_t kFields = k;
//   bool Parse(std::size_t field, const char* first, const char* last, Record&) const;
//       one whole token into its field; false when it is not a number of the
//       field's kind or lies outside the field's range;
//   std::string_view Expected(std::size_t field) const;     "la coordinata x di un punto"
//   std::string Refusal(std::size_t field, std::string_view token) const;
//       the message's end for a token Parse refused, after "atteso ".

namespace detail {

// Parses `n` tokens from `start` on several threads; nullopt when a token is
// refused or the text ends early, which the caller then names by reading
// sequentially. Returns the offset just past the n-th token. After every slab
// `progress` (nullable) is told each record the slab completed.
template <typename Codec>
std::optional<std::size_t> ReadTokensParallel(std::string_view text, std::size_t start, std::size_t n,
                                              std::span<typename Codec::Record> out, const Codec& codec,
                                              parallel::Progress* progress) {
    constexpr std::size_t k = Codec::kFields;
    const std::size_t threads = parallel::ParallelSlots(text.size() - start, kParallelReadMinBytes / 4);
    const std::size_t slabBytes = threads << 21;
    const char* base = text.data();
    const std::size_t size = text.size();
    std::vector<std::size_t> counts(threads), ends(threads), first(threads);
    std::vector<char> failed(threads);

    std::size_t pos = start;
    std::size_t done = 0;   // tokens
    std::int64_t told = 0;  // records
    while (done < n) {
        if (pos >= size) return std::nullopt;
        std::size_t slabEnd = std::min(size, pos + slabBytes);
        while (slabEnd < size && !IsBlank(base[slabEnd])) ++slabEnd;
        const std::vector<std::string_view> pieces =
            SplitText(std::string_view(base + pos, slabEnd - pos), threads, Cut::AtBlank);

        parallel::RunSlots(threads, [&](std::size_t s) {
            std::size_t c = 0;
            bool inToken = false;
            for (char ch : pieces[s]) {
                const bool blank = IsBlank(ch);
                c += !blank && !inToken;
                inToken = !blank;
            }
            counts[s] = c;
        });
        std::size_t total = 0;
        for (std::size_t s = 0; s < threads; ++s) {
            first[s] = done + total;
            total += counts[s];
        }
        parallel::RunSlots(threads, [&](std::size_t s) {
            failed[s] = 0;
            const char* p = pieces[s].data();
            const char* const last = p + pieces[s].size();
            ends[s] = static_cast<std::size_t>(p - base);
            for (std::size_t t = first[s]; t < n; ++t) {
                while (p != last && IsBlank(*p)) ++p;
                if (p == last) break;
                const char* e = p;
                while (e != last && !IsBlank(*e)) ++e;
                if (!codec.Parse(t % k, p, e, out[t / k])) {
                    failed[s] = 1;
                    return;
                }
                p = e;
            }
            ends[s] = static_cast<std::size_t>(p - base);
        });
        for (std::size_t s = 0; s < threads; ++s)
            if (failed[s]) return std::nullopt;
        if (done + total >= n) {
            // The n-th token lies in this slab: go on just after it.
            std::size_t seen = done;
            for (std::size_t s = 0; s < threads; ++s) {
                if (seen + counts[s] >= n) {
                    pos = ends[s];
                    break;
                }
                seen += counts[s];
            }
            done = n;
        } else {
            done += total;
            pos = slabEnd;
        }
        const auto records = static_cast<std::int64_t>(done / k);
        if (progress) progress->AdvanceOver(told, records);
        told = records;
    }
    return pos;
}

}  // namespace detail

// Reads out.size() records into `out`, from the scanner's position on.
// `progress` (nullable) is told position r once record r is read, on this
// thread: after every record when read sequentially; when read on several
// threads, after every slab of text, every record of the slab in order, as the
// one-by-one reading would have told them. Throws TextFileError at the first
// bad token in file order.
template <typename Codec>
void ReadRecords(NumberScanner& in, std::span<typename Codec::Record> out, const Codec& codec,
                 parallel::Progress* progress) {
    constexpr std::size_t k = Codec::kFields;
    const std::size_t start = in.position();
    bool quiet = false;
    if (in.remaining() >= kParallelReadMinBytes &&
        parallel::ParallelSlots(in.remaining(), kParallelReadMinBytes / 4) > 1) {
        if (auto end = detail::ReadTokensParallel(in.text(), start, out.size() * k, out, codec, progress)) {
            in.SetPosition(*end);
            return;
        }
        // Read again one by one to name the fault; what was told stands.
        in.SetPosition(start);
        quiet = true;
    }
    parallel::Progress* const tell = quiet ? nullptr : progress;
    for (std::size_t r = 0; r < out.size(); ++r) {
        for (std::size_t f = 0; f < k; ++f) {
            const std::string_view token = in.Token(codec.Expected(f));
            if (!codec.Parse(f, token.data(), token.data() + token.size(), out[r])) in.Fail(codec.Refusal(f, token));
        }
        if (tell) tell->AdvanceTo(static_cast<std::int64_t>(r));
    }
}

// A token or a line as messages show it, between quotes: at most 40
// characters, then "..."; what cannot be seen is spelt out: control bytes
// and bytes that are not UTF-8 as \x00, invisible characters (a BOM, a
// no-break space) as <U+FEFF>; a quote or a backslash gets a backslash.
std::string Shown(std::string_view token);

// For a text that starts with a UTF-8 byte order mark, the words that say so
// (" (il file inizia con ...)"); otherwise nothing.
std::string BomNote(std::string_view text);

}  // namespace pavio::textio
