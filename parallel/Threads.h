// Splitting long loops and long texts over a few threads. Each slot writes
// only its own output, so results never depend on the split.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace pavio::textio {

// How many slotCount a loop over `items` should use, `perSlot` items at least each.
inline std::size_t ParallelSlots(std::size_t items, std::size_t perSlot) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({hardware, std::size_t{8}, items / std::max<std::size_t>(perSlot, 1)}));
}

// Runs work(slot) for every slot in [0, slotCount): slot 0 on the calling thread,
// the others on threads of their own, or here when no thread can be had.
// `work` must not throw.
template <typename Work>
void RunSlots(std::size_t slotCount, Work&& work) {
    std::vector<std::thread> workers;
    try {
        workers.reserve(slotCount);
    } catch (const std::bad_alloc&) {
        slotCount = 1;  // not even room for the handles: all of it here
    }
    for (std::size_t slot = 1; slot < slotCount; ++slot) {
        try {
            workers.emplace_back([&work, slot] { work(slot); });
        } catch (const std::system_error&) {
            work(slot);
        }
    }
    work(std::size_t{0});
    for (std::thread& w : workers) w.join();
}

// Calls fn(chunk, begin, end) for `chunks` contiguous slices of [0, count), in
// range order, so results joined in chunk order equal a sequential run.
template <typename Fn>
void ForEachChunk(std::size_t count, std::size_t chunks, Fn&& fn) {
    RunSlots(chunks, [&](std::size_t c) { fn(c, count * c / chunks, count * (c + 1) / chunks); });
}

// Work started on a thread of its own, or done at once on this one when no
// thread can be had; Wait() (or the destructor) returns once it is done.
// `work` must not throw.
class BackgroundTask {
public:
    template <typename Work>
    explicit BackgroundTask(Work work) {
        try {
            m_thread = std::thread(work);  // a copy: `work` must stay whole should this fail
        } catch (const std::system_error&) {
            work();
        }
    }
    ~BackgroundTask() { Wait(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void Wait() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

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
