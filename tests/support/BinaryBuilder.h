// Small binary fixtures built in the tests: numbers appended in either byte
// order, and a LAS file of given points, version and point format.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pavio::testing {

template <typename T>
void Append(std::string& bytes, T value, bool bigEndian = false) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (bigEndian)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    bytes.append(raw, sizeof(T));
}

template <typename T>
void Put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

struct LasLayout {
    int minor = 2;
    int format = 0;
    std::vector<std::array<std::int32_t, 3>> points;
    std::array<double, 3> scale{0.01, 0.01, 0.01};
    std::array<double, 3> offset{0, 0, 0};
    std::vector<std::size_t> vlrPayloads;  // bytes after each VLR's 54-byte header
    // Overrides of what the header would rightly say; 0 keeps it.
    std::uint16_t recordBytes = 0;
    std::uint32_t pointOffset = 0;
    std::uint16_t headerBytes = 0;
    std::uint64_t count = 0;
};

inline constexpr std::uint16_t kLasLeastRecord[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

// A LAS file as the format describes it: header, variable-length records, points.
inline std::string MakeLas(const LasLayout& las) {
    const std::uint16_t header = las.headerBytes ? las.headerBytes : las.minor >= 4 ? 375 : las.minor == 3 ? 235 : 227;
    const std::uint16_t record = las.recordBytes ? las.recordBytes : kLasLeastRecord[las.format] + 3;  // 3 extra bytes
    std::size_t vlrBytes = 0;
    for (std::size_t payload : las.vlrPayloads) vlrBytes += 54 + payload;
    const std::uint32_t offset = las.pointOffset ? las.pointOffset : static_cast<std::uint32_t>(header + vlrBytes);
    const std::uint64_t count = las.count ? las.count : las.points.size();
    std::string bytes(std::max<std::size_t>(header, 375), '\0');  // cut to the header once its fields are set
    std::memcpy(bytes.data(), "LASF", 4);
    bytes[24] = 1;
    bytes[25] = static_cast<char>(las.minor);
    std::memcpy(bytes.data() + 26, "pavio-tests", 11);
    Put<std::uint16_t>(bytes, 94, header);
    Put<std::uint32_t>(bytes, 96, offset);
    Put<std::uint32_t>(bytes, 100, static_cast<std::uint32_t>(las.vlrPayloads.size()));
    bytes[104] = static_cast<char>(las.format);
    Put<std::uint16_t>(bytes, 105, record);
    if (las.format < 6) Put<std::uint32_t>(bytes, 107, static_cast<std::uint32_t>(count));
    for (int axis = 0; axis < 3; ++axis) {
        Put<double>(bytes, 131 + 8 * static_cast<std::size_t>(axis), las.scale[static_cast<std::size_t>(axis)]);
        Put<double>(bytes, 155 + 8 * static_cast<std::size_t>(axis), las.offset[static_cast<std::size_t>(axis)]);
    }
    if (las.minor >= 4) Put<std::uint64_t>(bytes, 247, count);
    bytes.resize(header);
    for (std::size_t payload : las.vlrPayloads) {
        std::string vlr(54 + payload, '\0');
        std::memcpy(vlr.data() + 2, "LASF_Projection", 15);
        Put<std::uint16_t>(vlr, 52, static_cast<std::uint16_t>(payload));
        bytes += vlr;
    }
    bytes.resize(std::max<std::size_t>(bytes.size(), offset), '\0');
    for (const auto& p : las.points) {
        std::string r(record, '\0');
        for (int axis = 0; axis < 3; ++axis)
            Put<std::int32_t>(r, 4 * static_cast<std::size_t>(axis), p[static_cast<std::size_t>(axis)]);
        r[record - 1] = 0x55;  // extra bytes the reader must step over
        bytes += r;
    }
    return bytes;
}

}  // namespace pavio::testing
