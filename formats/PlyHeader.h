// The header of a PLY file: its format, its elements with their properties,
// and which of them hold the points and the faces, every count checked
// against the bytes after it. Part of the PLY reader (formats/PlyFile.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavio::ply {

enum class PlyFormat { Ascii, BinaryLittle, BinaryBig };
enum class PlyType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

inline std::size_t SizeOf(PlyType type) {
    switch (type) {
        case PlyType::Int8:
        case PlyType::UInt8: return 1;
        case PlyType::Int16:
        case PlyType::UInt16: return 2;
        case PlyType::Int32:
        case PlyType::UInt32:
        case PlyType::Float32: return 4;
        case PlyType::Float64: return 8;
    }
    return 1;
}

inline bool IsInteger(PlyType type) { return type != PlyType::Float32 && type != PlyType::Float64; }

// The range of an integer type.
inline void LimitsOf(PlyType type, std::int64_t& low, std::int64_t& high) {
    switch (type) {
        case PlyType::Int8: low = -128, high = 127; return;
        case PlyType::UInt8: low = 0, high = 255; return;
        case PlyType::Int16: low = -32768, high = 32767; return;
        case PlyType::UInt16: low = 0, high = 65535; return;
        case PlyType::Int32: low = INT32_MIN, high = INT32_MAX; return;
        default: low = 0, high = UINT32_MAX; return;
    }
}

struct PlyProperty {
    std::string name;
    bool list = false;
    PlyType type = PlyType::Float32;  // of the value, or of a list's items
    PlyType countType = PlyType::UInt8;
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
    std::size_t headerOffset = 0;  // of its "element" line

    bool HasLists() const {
        return std::any_of(properties.begin(), properties.end(), [](const PlyProperty& p) { return p.list; });
    }
    // Bytes of a record in binary, a list counted with no items.
    std::size_t MinRecordBytes() const {
        std::size_t bytes = 0;
        for (const PlyProperty& p : properties) bytes += SizeOf(p.list ? p.countType : p.type);
        return bytes;
    }
};

struct PlyHeader {
    PlyFormat format = PlyFormat::Ascii;
    std::vector<PlyElement> elements;
    std::size_t body = 0;
    int vertex = -1;                     // the element of the points
    std::array<int, 3> xyz{-1, -1, -1};  // their properties
    int face = -1;                       // the element of the faces
    int indices = -1;                    // its vertex_indices list
};

// Reads the header at the start of `text`; `file` names the file in messages.
// Throws textio::TextFileError naming the line.
PlyHeader ReadHeader(std::string_view text, const std::string& file);

}  // namespace pavio::ply
