// An array of plain records in memory of its own, asked from the system in
// pages: it grows without copying (the pages are moved, not the records),
// and memory it has not yet touched costs nothing.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>

namespace pavio::dewall {

template <typename T>
class MappedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    MappedArray() = default;
    ~MappedArray() { Release(); }
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;

    // Room for at least `count` records, the present ones kept; new ones are
    // zero bytes. Throws std::bad_alloc.
    void Reserve(std::size_t count) {
        if (count <= m_capacity) return;
        if (count > (std::size_t{1} << 46) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = RoundUp(count * sizeof(T));
        void* p = m_data ? mremap(m_data, m_bytes, bytes, MREMAP_MAYMOVE)
                         : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        // Records are reached all over the array: large pages spare most misses of
        // the address cache.
        madvise(p, bytes, MADV_HUGEPAGE);
        m_data = static_cast<T*>(p);
        m_bytes = bytes;
        m_capacity = bytes / sizeof(T);
    }
    void Release() {
        if (m_data) munmap(m_data, m_bytes);
        m_data = nullptr;
        m_bytes = m_capacity = 0;
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    std::size_t capacity() const { return m_capacity; }

private:
    static std::size_t RoundUp(std::size_t bytes) {
        constexpr std::size_t kPage = 1 << 21;  // large pages where the system gives them
        return (bytes + kPage - 1) / kPage * kPage;
    }

    T* m_data = nullptr;
    std::size_t m_bytes = 0;
    std::size_t m_capacity = 0;
};

}  // namespace pavio::dewall
