// How far a long loop has come, as every algorithm reports it: the range of its
// positions, then position i once item i is done, and now and then a beat while
// long work gives no new position. Algorithms take a nullable pointer to one.
// Any thread may report: what a receiver is told, it is told on the thread that
// made the Progress, in order, so a receiver never needs a lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace pavio::parallel {

class Progress {
public:
    Progress() : m_owner(std::this_thread::get_id()) {}
    virtual ~Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The loop's positions run from 0 to count - 1.
    void Range(std::int64_t count) {
        if (!OnOwner()) {
            m_range.store(count, std::memory_order_relaxed);
            m_waiting.store(true, std::memory_order_release);
            return;
        }
        TakeWaiting();
        ShowRange(count);
    }

    // The loop has come to `position`. Once per item: keep it cheap. From another
    // thread only the furthest position is kept, told at the owner's next report.
    void AdvanceTo(std::int64_t position) {
        if (!OnOwner()) {
            std::int64_t furthest = m_furthest.load(std::memory_order_relaxed);
            while (furthest < position &&
                   !m_furthest.compare_exchange_weak(furthest, position, std::memory_order_relaxed)) {}
            m_waiting.store(true, std::memory_order_release);
            return;
        }
        if (m_waiting.load(std::memory_order_relaxed)) TakeWaiting();
        ShowPosition(position);
    }

    // Every position from `from` to `to` - 1, in order: what a loop that took
    // those items one at a time shows, told by one that took them together.
    // The thread is asked once for them all: a file's items are many.
    void AdvanceOver(std::int64_t from, std::int64_t to) {
        if (from >= to) return;
        if (!OnOwner()) {
            AdvanceTo(to - 1);  // from another thread only the furthest is kept anyway
            return;
        }
        if (m_waiting.load(std::memory_order_relaxed)) TakeWaiting();
        ShowPositions(from, to);
    }

    // Long work goes on without a new position; only the owner's beat is told.
    void KeepAlive() {
        if (!OnOwner()) return;
        TakeWaiting();
        ShowAlive();
    }

protected:
    // Called on the owner's thread only.
    virtual void ShowRange(std::int64_t count) = 0;
    virtual void ShowPosition(std::int64_t position) = 0;
    // Positions `from` to `to` - 1 in order; a receiver may tell them faster together.
    virtual void ShowPositions(std::int64_t from, std::int64_t to) {
        for (std::int64_t position = from; position < to; ++position) ShowPosition(position);
    }
    virtual void ShowAlive() {}

private:
    static constexpr std::int64_t kNothing = -1;

    bool OnOwner() const { return std::this_thread::get_id() == m_owner; }

    // What other threads reported since the owner's last report.
    void TakeWaiting() {
        if (!m_waiting.exchange(false, std::memory_order_acquire)) return;
        const std::int64_t range = m_range.exchange(kNothing, std::memory_order_relaxed);
        if (range != kNothing) ShowRange(range);
        const std::int64_t furthest = m_furthest.exchange(kNothing, std::memory_order_relaxed);
        if (furthest != kNothing) ShowPosition(furthest);
    }

    const std::thread::id m_owner;
    std::atomic<bool> m_waiting{false};
    std::atomic<std::int64_t> m_range{kNothing};
    std::atomic<std::int64_t> m_furthest{kNothing};
};

}  // namespace pavio::parallel
