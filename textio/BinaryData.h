// Numbers in binary files held whole in memory (InputFile): loaded and stored
// in either byte order whatever the machine's, and the check every count of a
// binary file gets against the bytes that are left, before anything is reserved.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "textio/TextFileError.h"

namespace pavio::textio {

enum class ByteOrder { Little, Big };

template <typename T>
T ByteSwapped(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

constexpr bool IsNative(ByteOrder order) {
    return (order == ByteOrder::Little) == (std::endian::native == std::endian::little);
}

// The T stored at `at` in `order` (no alignment needed).
template <typename T>
T Load(const char* at, ByteOrder order = ByteOrder::Little) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return IsNative(order) ? value : ByteSwapped(value);
}

// Stores `value` at `at` in `order`; returns the end.
template <typename T>
char* Store(T value, char* at, ByteOrder order = ByteOrder::Little) {
    if (!IsNative(order)) value = ByteSwapped(value);
    std::memcpy(at, &value, sizeof(T));
    return at + sizeof(T);
}

// "Errore!! Il file F non è valido: <what>", for faults that have no line.
[[noreturn]] inline void FailBinary(const std::string& fileName, std::string_view what) {
    throw TextFileError("Errore!! Il file " + fileName + " non è valido: " + std::string(what));
}

// Refuses `count` records of at least `recordBytes` each that the `available`
// bytes cannot hold; `what` names the count ("il numero dei punti").
inline void CheckBinaryRoom(const std::string& fileName, std::uint64_t count, std::uint64_t recordBytes,
                            std::uint64_t available, std::string_view what) {
    if (recordBytes > 0 && count > available / recordBytes)
        FailBinary(fileName,
                   std::string(what) + " (" + std::to_string(count) + ") è maggiore di quanto il file possa contenere");
}

}  // namespace pavio::textio
