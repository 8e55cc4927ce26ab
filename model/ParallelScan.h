// Parsing long runs of whitespace-separated numbers on several threads, with
// the same result as reading them one after the other. The text is taken in
// slabs; each slab is cut at blanks into one piece per thread, the pieces'
// tokens are counted, numbered and parsed in parallel, and progress is
// reported on the calling thread after every slab.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/Parallel.h"
#include "model/TextIO.h"

namespace pavio {

// Texts shorter than this are read on the calling thread alone.
inline constexpr std::size_t kParallelScanMinBytes = 1 << 20;

// Parses `n` tokens of `text` starting at `start`. `parse(first, last, value)`
// parses one whole token (first points at its first character, last past its
// end) and returns false if it is not a valid number; `sink(t, value)` stores
// token t (0-based); `progress(done)` is called on this thread with the number
// of tokens parsed so far. Returns the offset just past the n-th token, or
// nothing when a token does not parse or the text ends early: the caller then
// reads sequentially to name the fault.
template <typename Value, typename Parse, typename Sink, typename Progress>
std::optional<std::size_t> ScanTokensParallel(std::string_view text, std::size_t start, std::size_t n, Parse parse,
                                              Sink sink, Progress progress) {
    const auto threads = static_cast<unsigned>(ParallelSlots(text.size() - start, kParallelScanMinBytes / 4));
    const std::size_t slabBytes = std::size_t{threads} << 21;
    const char* base = text.data();
    const std::size_t size = text.size();
    auto skipToBlank = [&](std::size_t p) {
        while (p < size && !IsBlank(base[p])) ++p;
        return p;
    };

    std::size_t pos = start;
    std::size_t done = 0;
    std::vector<std::size_t> cuts(threads + 1), counts(threads), ends(threads);
    std::vector<char> failed(threads);
    auto runAll = [&](auto&& work) { RunSlots(threads, [&](std::size_t k) { work(static_cast<unsigned>(k)); }); };

    while (done < n) {
        if (pos >= size) return std::nullopt;
        const std::size_t slabEnd = skipToBlank(std::min(size, pos + slabBytes));
        cuts[0] = pos;
        for (unsigned k = 1; k < threads; ++k)
            cuts[k] = std::max(cuts[k - 1], skipToBlank(pos + (slabEnd - pos) * k / threads));
        cuts[threads] = slabEnd;

        runAll([&](unsigned k) {
            std::size_t c = 0;
            bool inToken = false;
            for (std::size_t p = cuts[k]; p < cuts[k + 1]; ++p) {
                const bool blank = IsBlank(base[p]);
                c += !blank && !inToken;
                inToken = !blank;
            }
            counts[k] = c;
        });

        std::vector<std::size_t> first(threads);
        std::size_t total = 0;
        for (unsigned k = 0; k < threads; ++k) {
            first[k] = done + total;
            total += counts[k];
        }

        runAll([&](unsigned k) {
            failed[k] = 0;
            ends[k] = cuts[k];
            std::size_t t = first[k];
            std::size_t p = cuts[k];
            const std::size_t last = cuts[k + 1];
            while (t < n) {
                while (p < last && IsBlank(base[p])) ++p;
                if (p >= last) break;
                std::size_t e = p;
                while (e < last && !IsBlank(base[e])) ++e;
                Value v;
                if (!parse(base + p, base + e, v)) {
                    failed[k] = 1;
                    return;
                }
                sink(t, v);
                ++t;
                p = e;
            }
            ends[k] = p;
        });

        for (unsigned k = 0; k < threads; ++k)
            if (failed[k]) return std::nullopt;
        if (done + total >= n) {
            // The n-th token lies in this slab: resume after it.
            const std::size_t needed = n - done;
            std::size_t seen = 0;
            for (unsigned k = 0; k < threads; ++k) {
                if (seen + counts[k] >= needed) {
                    pos = ends[k];
                    break;
                }
                seen += counts[k];
            }
            done = n;
        } else {
            done += total;
            pos = slabEnd;
        }
        progress(done);
    }
    return pos;
}

// One token as a float, exactly as formatted input reads it; false if it is not one.
bool ParseFloatToken(const char* first, const char* last, float& value);
// One token as a 32-bit integer; false if it is not one.
bool ParseIntToken(const char* first, const char* last, std::int32_t& value);

}  // namespace pavio
