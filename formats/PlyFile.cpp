#include "formats/PlyFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/WaitDialogs.h"
#include "textio/BinaryData.h"
#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using textio::ByteOrder;
using textio::LineFault;

enum class PlyFormat { Ascii, BinaryLittle, BinaryBig };
enum class PlyType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

struct TypeName {
    std::string_view name;
    PlyType type;
};
constexpr TypeName kTypeNames[] = {
    {"char", PlyType::Int8},       {"int8", PlyType::Int8},       {"uchar", PlyType::UInt8},
    {"uint8", PlyType::UInt8},     {"short", PlyType::Int16},     {"int16", PlyType::Int16},
    {"ushort", PlyType::UInt16},   {"uint16", PlyType::UInt16},   {"int", PlyType::Int32},
    {"int32", PlyType::Int32},     {"uint", PlyType::UInt32},     {"uint32", PlyType::UInt32},
    {"float", PlyType::Float32},   {"float32", PlyType::Float32}, {"double", PlyType::Float64},
    {"float64", PlyType::Float64},
};

std::size_t SizeOf(PlyType type) {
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

bool IsInteger(PlyType type) { return type != PlyType::Float32 && type != PlyType::Float64; }

// The range of an integer type.
void LimitsOf(PlyType type, std::int64_t& low, std::int64_t& high) {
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

std::string_view TrimmedLine(const char* p, const char* lineEnd) {
    while (lineEnd != p && textio::IsLineBlank(lineEnd[-1])) --lineEnd;
    return {p, static_cast<std::size_t>(lineEnd - p)};
}

std::string CountName(const PlyElement& element) {
    if (element.name == "vertex") return "il numero dei punti";
    if (element.name == "face") return "il numero delle facce";
    return "il numero degli elementi \"" + textio::Shown(element.name) + "\"";
}

PlyHeader ReadHeader(std::string_view text, const std::string& file) {
    PlyHeader header;
    const char* const base = text.data();
    const char* const end = base + text.size();
    auto fail = [&](const char* at, const std::string& what) {
        textio::FailAtOffset(text, file, static_cast<std::size_t>(at - base), what);
    };
    bool formatSeen = false;
    const char* p = base;
    for (bool first = true;; first = false) {
        if (p == end) fail(p, "attesa la riga \"end_header\", trovata la fine del file");
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        std::vector<std::string_view> words;
        std::vector<const char*> at;
        for (const char* q = textio::SkipLineBlanks(p, lineEnd); q != lineEnd; q = textio::SkipLineBlanks(q, lineEnd)) {
            const char* e = textio::TokenEnd(q, lineEnd);
            words.emplace_back(q, static_cast<std::size_t>(e - q));
            at.push_back(q);
            q = e;
        }
        const char* next = lineEnd == end ? end : lineEnd + 1;
        if (first) {
            if (words.size() != 1 || words[0] != "ply") fail(p, "attesa la riga \"ply\" in testa al file");
        } else if (words.empty() || words[0] == "comment" || words[0] == "obj_info") {
        } else if (words[0] == "format") {
            if (words.size() != 3 || words[2] != "1.0") fail(p, "attesa la riga \"format ascii 1.0\" o binaria");
            if (words[1] == "ascii") header.format = PlyFormat::Ascii;
            else if (words[1] == "binary_little_endian") header.format = PlyFormat::BinaryLittle;
            else if (words[1] == "binary_big_endian") header.format = PlyFormat::BinaryBig;
            else fail(at[1], "formato PLY sconosciuto \"" + textio::Shown(words[1]) + "\"");
            formatSeen = true;
        } else if (words[0] == "element") {
            std::int64_t count = -1;
            if (words.size() != 3 || !textio::ParseInt64(words[2].data(), words[2].data() + words[2].size(), count) ||
                count < 0)
                fail(p, "attesa la riga \"element NOME NUMERO\" con un numero non negativo");
            header.elements.push_back(
                {std::string(words[1]), static_cast<std::uint64_t>(count), {}, static_cast<std::size_t>(p - base)});
        } else if (words[0] == "property") {
            if (header.elements.empty()) fail(p, "una proprietà prima di ogni elemento");
            auto typeOf = [&](std::size_t w) {
                for (const TypeName& t : kTypeNames)
                    if (t.name == words[w]) return t.type;
                fail(at[w], "tipo di proprietà sconosciuto \"" + textio::Shown(words[w]) + "\"");
                return PlyType::Float32;
            };
            PlyProperty property;
            if (words.size() >= 2 && words[1] == "list") {
                if (words.size() != 5) fail(p, "attesa la riga \"property list TIPO TIPO NOME\"");
                property.list = true;
                property.countType = typeOf(2);
                property.type = typeOf(3);
                if (!IsInteger(property.countType))
                    fail(at[2], "il numero di elementi di una lista deve essere di un tipo intero");
                property.name = words[4];
            } else {
                if (words.size() != 3) fail(p, "attesa la riga \"property TIPO NOME\"");
                property.type = typeOf(1);
                property.name = words[2];
            }
            header.elements.back().properties.push_back(std::move(property));
        } else if (words[0] == "end_header") {
            header.body = static_cast<std::size_t>(next - base);
            if (!formatSeen) fail(p, "manca la riga \"format\" prima di \"end_header\"");
            break;
        } else {
            fail(p,
                 "attesa una riga dell'intestazione PLY, trovato \"" + textio::Shown(TrimmedLine(p, lineEnd)) + "\"");
        }
        p = next;
    }

    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        const PlyElement& element = header.elements[e];
        const char* line = base + element.headerOffset;
        if (element.properties.empty() && element.count > 0)
            fail(line, "l'elemento \"" + textio::Shown(element.name) + "\" non ha proprietà");
        if (element.name == "vertex" && header.vertex < 0) {
            header.vertex = static_cast<int>(e);
            for (std::size_t k = 0; k < element.properties.size(); ++k) {
                const PlyProperty& property = element.properties[k];
                const int axis = property.name == "x" ? 0 : property.name == "y" ? 1 : property.name == "z" ? 2 : -1;
                if (axis < 0 || header.xyz[static_cast<std::size_t>(axis)] >= 0) continue;
                if (property.list) fail(line, "la proprietà " + property.name + " dei punti è una lista");
                header.xyz[static_cast<std::size_t>(axis)] = static_cast<int>(k);
            }
            for (int axis = 0; axis < 3; ++axis)
                if (header.xyz[static_cast<std::size_t>(axis)] < 0)
                    fail(line, std::string("l'elemento vertex non ha la proprietà ") + "xyz"[axis]);
            CheckItemCount(file, element.count, "il numero dei punti");
        } else if (element.name == "face" && header.face < 0) {
            header.face = static_cast<int>(e);
            for (std::size_t k = 0; k < element.properties.size(); ++k) {
                const PlyProperty& property = element.properties[k];
                if (property.name != "vertex_indices" && property.name != "vertex_index") continue;
                if (!property.list || !IsInteger(property.type))
                    fail(line, "la proprietà " + property.name + " delle facce non è una lista di interi");
                header.indices = static_cast<int>(k);
                break;
            }
            if (header.indices < 0) fail(line, "l'elemento face non ha la lista vertex_indices");
        }
    }
    if (header.vertex < 0) fail(base + header.body - 1, "manca l'elemento vertex con i punti");

    // Every count against the bytes after the header, before anything is reserved.
    std::uint64_t left = text.size() - header.body;
    for (const PlyElement& element : header.elements) {
        const std::uint64_t record =
            header.format == PlyFormat::Ascii ? 2 * element.properties.size() : element.MinRecordBytes();
        // In ASCII the last record may end the file without its line end.
        const std::uint64_t room = header.format == PlyFormat::Ascii ? left + 1 : left;
        if (record > 0 && element.count > room / record)
            fail(base + element.headerOffset, CountName(element) + " (" + std::to_string(element.count) +
                                                  ") è maggiore di quanto il file possa contenere");
        left = room - std::min(room, element.count * record);
    }
    return header;
}

// ---- ASCII ----

struct AsciiSlot {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::size_t lines = 0;  // records, from the count pass
    std::size_t faces = 0;
};

std::size_t CountRecordLines(std::string_view piece) {
    std::size_t lines = 0;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p != end) {
        const char* q = textio::SkipLineBlanks(p, end);
        if (q != end && *q != '\n') ++lines;
        p = textio::NextLine(q, end);
    }
    return lines;
}

std::string PropertyName(const PlyHeader& header, std::size_t element, std::size_t k) {
    if (static_cast<int>(element) == header.vertex)
        for (int axis = 0; axis < 3; ++axis)
            if (header.xyz[static_cast<std::size_t>(axis)] == static_cast<int>(k))
                return std::string(CoordinateName(axis));
    return "la proprietà \"" + textio::Shown(header.elements[element].properties[k].name) + "\"";
}

class AsciiBody {
public:
    AsciiBody(const PlyHeader& header, std::string_view text) : m_header(header), m_base(text.data()) {
        std::uint64_t first = 0;
        for (const PlyElement& element : header.elements) {
            m_firstRecord.push_back(first);
            first += element.count;
        }
        m_total = first;
        m_firstRecord.push_back(first);
        m_vertexCount = static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.vertex)].count);
        m_axisOf.assign(header.elements[static_cast<std::size_t>(header.vertex)].properties.size(), -1);
        for (int axis = 0; axis < 3; ++axis)
            m_axisOf[static_cast<std::size_t>(header.xyz[static_cast<std::size_t>(axis)])] = axis;
    }
    std::uint64_t total() const { return m_total; }

    std::optional<LineFault> Parse(AsciiSlot& slot, std::string_view piece, std::uint64_t record) const {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        std::size_t element = static_cast<std::size_t>(
            std::upper_bound(m_firstRecord.begin(), m_firstRecord.end(), record) - m_firstRecord.begin() - 1);
        std::vector<std::int32_t> polygon;
        while (p != end && record < m_total) {
            p = textio::SkipLineBlanks(p, end);
            if (p == end) break;
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lineEnd) lineEnd = end;
            if (p == lineEnd) {
                p = lineEnd + 1;
                continue;
            }
            while (record >= m_firstRecord[element + 1]) ++element;
            if (auto fault = ParseRecord(slot, element, p, lineEnd, polygon)) return fault;
            ++record;
            p = lineEnd == end ? end : lineEnd + 1;
        }
        return std::nullopt;
    }

private:
    LineFault At(const char* p, std::string what) const {
        return {static_cast<std::size_t>(p - m_base), std::move(what)};
    }

    // What a token of property k is, for a message: only built when one is needed.
    std::string Described(std::size_t element, std::size_t k, bool count, bool index) const {
        const PlyProperty& property = m_header.elements[element].properties[k];
        if (!property.list) return PropertyName(m_header, element, k);
        if (index) return "un indice di punto";
        return (count ? "il numero di elementi della lista \"" : "un elemento della lista \"") +
               textio::Shown(property.name) + "\"";
    }

    std::optional<LineFault> ParseRecord(AsciiSlot& slot, std::size_t element, const char* p, const char* lineEnd,
                                         std::vector<std::int32_t>& polygon) const {
        const PlyElement& e = m_header.elements[element];
        const bool isVertex = static_cast<int>(element) == m_header.vertex;
        const bool isFace = static_cast<int>(element) == m_header.face;
        ModelPoint point;
        float* fields[3] = {&point.x, &point.y, &point.z};
        const char* first = nullptr;
        const char* last = nullptr;
        // The next token of the line into [first, last); false at the line's end.
        auto next = [&] {
            first = textio::SkipLineBlanks(p, lineEnd);
            if (first == lineEnd) return false;
            last = textio::TokenEnd(first, lineEnd);
            p = last;
            return true;
        };
        auto missing = [&](std::size_t k, bool count, bool index) {
            return At(first, "atteso " + Described(element, k, count, index) + ", trovata la fine della riga");
        };
        for (std::size_t k = 0; k < e.properties.size(); ++k) {
            const PlyProperty& property = e.properties[k];
            if (!property.list) {
                if (!next()) return missing(k, false, false);
                const int axis = isVertex ? m_axisOf[k] : -1;
                if (axis < 0) continue;  // skipped
                if (!ParseCoordinate(property.type, first, last, *fields[axis]))
                    return At(first, "atteso " + std::string(CoordinateName(axis)) +
                                         (IsInteger(property.type) ? " (un numero intero)" : " (un numero finito)") +
                                         ", trovato \"" + Token(first, last) + "\"");
                continue;
            }
            if (!next()) return missing(k, true, false);
            std::int64_t n = 0, low, high;
            LimitsOf(property.countType, low, high);
            if (!textio::ParseInt64(first, last, n) || n < 0 || n > high)
                return At(first, "atteso " + Described(element, k, true, false) +
                                     " (un numero intero non negativo), trovato \"" + Token(first, last) + "\"");
            const bool indices = isFace && static_cast<int>(k) == m_header.indices;
            if (indices) polygon.clear();
            for (std::int64_t j = 0; j < n; ++j) {
                if (!next()) return missing(k, false, indices);
                if (!indices) continue;
                std::int64_t index = -1;
                if (!textio::ParseInt64(first, last, index))
                    return At(first,
                              "atteso un indice di punto (un numero intero), trovato \"" + Token(first, last) + "\"");
                if (index < 0 || index >= m_vertexCount)
                    return At(first, "atteso un indice di punto compreso tra 0 e " + std::to_string(m_vertexCount - 1) +
                                         ", trovato " + std::to_string(index));
                polygon.push_back(static_cast<std::int32_t>(index));
            }
            if (indices) AppendFan(slot.triangles, polygon.data(), polygon.size());
        }
        const char* rest = textio::SkipLineBlanks(p, lineEnd);
        if (rest != lineEnd)
            return At(rest,
                      "attesa la fine della riga, trovato \"" + Token(rest, textio::TokenEnd(rest, lineEnd)) + "\"");
        if (isVertex) slot.points.push_back(point);
        if (isFace) ++slot.faces;
        return std::nullopt;
    }

    static std::string Token(const char* first, const char* last) {
        return textio::Shown(std::string_view(first, static_cast<std::size_t>(last - first)));
    }

    static bool ParseCoordinate(PlyType type, const char* first, const char* last, float& value) {
        if (type == PlyType::Float32) return textio::ParseFloat(first, last, value) && std::isfinite(value);
        if (type == PlyType::Float64) {
            double d;
            if (!textio::ParseDouble(first, last, d) || !IsFiniteCoordinate(d)) return false;
            value = static_cast<float>(d);
            return true;
        }
        std::int64_t v, low, high;
        LimitsOf(type, low, high);
        if (!textio::ParseInt64(first, last, v) || v < low || v > high) return false;
        value = static_cast<float>(v);
        return true;
    }

    const PlyHeader& m_header;
    const char* m_base;
    std::vector<std::uint64_t> m_firstRecord;
    std::uint64_t m_total = 0;
    std::int64_t m_vertexCount = 0;
    std::vector<int> m_axisOf;  // for each property of the points, its axis or -1
};

std::string MissingRecord(const PlyHeader& header, std::uint64_t record) {
    std::uint64_t first = 0;
    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        const PlyElement& element = header.elements[e];
        if (record < first + element.count) {
            const std::string which = std::to_string(record - first + 1) + " di " + std::to_string(element.count);
            if (static_cast<int>(e) == header.vertex) return "atteso il punto " + which;
            if (static_cast<int>(e) == header.face) return "attesa la faccia " + which;
            return "atteso l'elemento \"" + textio::Shown(element.name) + "\" " + which;
        }
        first += element.count;
    }
    return "atteso un altro elemento";
}

void ReadAscii(std::string_view text, const std::string& file, const PlyHeader& header, ExchangeMesh& mesh,
               BarFeed& pointsFeed, BarFeed& facesFeed, std::size_t roundBytes) {
    const AsciiBody body(header, text);
    std::uint64_t done = 0;
    std::size_t faces = 0;
    textio::ReadInRounds<AsciiSlot>(
        text, header.body, file, [&](std::size_t offset) { return textio::LineStartFrom(text, offset); },
        [](AsciiSlot& slot, std::string_view piece) { return slot.lines = CountRecordLines(piece); },
        [&](AsciiSlot& slot, std::string_view piece, std::size_t earlier) {
            slot.points.clear();
            slot.triangles.clear();
            slot.faces = 0;
            return body.Parse(slot, piece, done + earlier);
        },
        [&](AsciiSlot& slot) {
            mesh.points.insert(mesh.points.end(), slot.points.begin(), slot.points.end());
            mesh.triangles.insert(mesh.triangles.end(), slot.triangles.begin(), slot.triangles.end());
            CheckItemCount(file, mesh.triangles.size(), "il numero dei triangoli");
            faces += slot.faces;
            done += slot.lines;
        },
        [&] {
            pointsFeed(mesh.points.size());
            facesFeed(faces);
        },
        roundBytes);
    if (done < body.total())
        textio::FailAtOffset(text, file, text.size(), MissingRecord(header, done) + ", trovata la fine del file");
}

// ---- binary ----

double LoadNumber(PlyType type, const char* at, ByteOrder order) {
    switch (type) {
        case PlyType::Int8: return static_cast<std::int8_t>(*at);
        case PlyType::UInt8: return static_cast<unsigned char>(*at);
        case PlyType::Int16: return textio::Load<std::int16_t>(at, order);
        case PlyType::UInt16: return textio::Load<std::uint16_t>(at, order);
        case PlyType::Int32: return textio::Load<std::int32_t>(at, order);
        case PlyType::UInt32: return textio::Load<std::uint32_t>(at, order);
        case PlyType::Float32: return textio::Load<float>(at, order);
        case PlyType::Float64: return textio::Load<double>(at, order);
    }
    return 0.0;
}

std::int64_t LoadInteger(PlyType type, const char* at, ByteOrder order) {
    return static_cast<std::int64_t>(LoadNumber(type, at, order));
}

// The first fault among chunks read at once: the one of the earliest chunk.
struct ChunkFaults {
    explicit ChunkFaults(std::size_t chunks) : faults(chunks) {}
    void ThrowFirst(const std::string& file) const {
        for (const auto& fault : faults)
            if (fault) textio::FailBinary(file, *fault);
    }
    std::vector<std::optional<std::string>> faults;
};

void ReadBinaryPoints(std::string_view content, const std::string& file, const PlyHeader& header, std::size_t pos,
                      ByteOrder order, ExchangeMesh& mesh) {
    const PlyElement& element = header.elements[static_cast<std::size_t>(header.vertex)];
    std::size_t offsets[3] = {};
    PlyType types[3] = {};
    std::size_t record = 0;
    for (std::size_t k = 0; k < element.properties.size(); ++k) {
        for (int axis = 0; axis < 3; ++axis)
            if (header.xyz[static_cast<std::size_t>(axis)] == static_cast<int>(k)) {
                offsets[axis] = record;
                types[axis] = element.properties[k].type;
            }
        record += SizeOf(element.properties[k].type);
    }
    const auto count = static_cast<std::size_t>(element.count);
    mesh.points.resize(count);
    const std::size_t chunks = textio::ParallelSlots(count, 1 << 16);
    ChunkFaults faults(chunks);
    const char* const base = content.data() + pos;
    textio::ForEachChunk(count, chunks, [&](std::size_t chunk, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const char* at = base + i * record;
            ModelPoint& point = mesh.points[i];
            float* fields[3] = {&point.x, &point.y, &point.z};
            for (int axis = 0; axis < 3; ++axis) {
                const double value = LoadNumber(types[axis], at + offsets[axis], order);
                if (!IsFiniteCoordinate(value)) {
                    faults.faults[chunk] = std::string("la coordinata ") + "xyz"[axis] + " del punto " +
                                           std::to_string(i) + " non è un numero finito";
                    return;
                }
                *fields[axis] = static_cast<float>(value);
            }
        }
    });
    faults.ThrowFirst(file);
}

// Walks the records of an element with lists from `pos`; returns the offset
// past them. For the face element, notes where every run of records starts
// and how many triangles come before it, to read them again at once.
struct FaceRun {
    std::size_t offset;
    std::uint64_t record;
    std::uint64_t triangle;
};

// A vertex element with lists (rare) has its points read on the way, into `points`.
std::size_t WalkListElement(std::string_view content, const std::string& file, const PlyElement& element,
                            std::size_t pos, ByteOrder order, int indices, std::vector<FaceRun>* runs,
                            std::uint64_t& triangles, const std::array<int, 3>* xyz = nullptr,
                            std::vector<ModelPoint>* points = nullptr) {
    constexpr std::uint64_t kRecordsPerRun = 1 << 16;
    const std::size_t end = content.size();
    const char* const base = content.data();
    triangles = 0;
    const bool isFace = element.name == "face";
    if (points) points->resize(static_cast<std::size_t>(element.count));
    for (std::uint64_t r = 0; r < element.count; ++r) {
        if (runs && r % kRecordsPerRun == 0) runs->push_back({pos, r, triangles});
        for (std::size_t k = 0; k < element.properties.size(); ++k) {
            const PlyProperty& property = element.properties[k];
            auto truncated = [&] {
                textio::FailBinary(
                    file, "il file finisce dentro " +
                              (isFace ? "la faccia " + std::to_string(r)
                                      : "l'elemento \"" + textio::Shown(element.name) + "\" " + std::to_string(r)));
            };
            if (!property.list) {
                if (end - pos < SizeOf(property.type)) truncated();
                for (int axis = 0; points && axis < 3; ++axis) {
                    if ((*xyz)[static_cast<std::size_t>(axis)] != static_cast<int>(k)) continue;
                    const double value = LoadNumber(property.type, base + pos, order);
                    if (!IsFiniteCoordinate(value))
                        textio::FailBinary(file, std::string("la coordinata ") + "xyz"[axis] + " del punto " +
                                                     std::to_string(r) + " non è un numero finito");
                    ModelPoint& point = (*points)[static_cast<std::size_t>(r)];
                    (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = static_cast<float>(value);
                }
                pos += SizeOf(property.type);
                continue;
            }
            if (end - pos < SizeOf(property.countType)) truncated();
            const std::int64_t n = LoadInteger(property.countType, base + pos, order);
            pos += SizeOf(property.countType);
            if (n < 0)
                textio::FailBinary(file, "la lista \"" + textio::Shown(property.name) + "\" dell'elemento " +
                                             std::to_string(r) + " ha un numero di elementi negativo");
            if (static_cast<std::uint64_t>(n) > (end - pos) / SizeOf(property.type)) truncated();
            pos += static_cast<std::size_t>(n) * SizeOf(property.type);
            if (static_cast<int>(k) == indices && n >= 3) triangles += static_cast<std::uint64_t>(n - 2);
        }
    }
    return pos;
}

void ReadBinaryFaces(std::string_view content, const std::string& file, const PlyHeader& header,
                     const std::vector<FaceRun>& runs, ByteOrder order, ExchangeMesh& mesh) {
    const PlyElement& element = header.elements[static_cast<std::size_t>(header.face)];
    const auto vertexCount = static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.vertex)].count);
    if (runs.empty()) return;
    const std::size_t chunks = std::min(runs.size(), textio::ParallelSlots(element.count, 1 << 16));
    ChunkFaults faults(chunks);
    const char* const base = content.data();
    textio::ForEachChunk(runs.size(), chunks, [&](std::size_t chunk, std::size_t firstRun, std::size_t lastRun) {
        if (firstRun == lastRun) return;
        std::size_t pos = runs[firstRun].offset;
        std::size_t triangle = static_cast<std::size_t>(runs[firstRun].triangle);
        const std::uint64_t endRecord = lastRun < runs.size() ? runs[lastRun].record : element.count;
        for (std::uint64_t r = runs[firstRun].record; r < endRecord; ++r) {
            for (std::size_t k = 0; k < element.properties.size(); ++k) {
                const PlyProperty& property = element.properties[k];
                if (!property.list) {
                    pos += SizeOf(property.type);
                    continue;
                }
                const auto n = static_cast<std::size_t>(LoadInteger(property.countType, base + pos, order));
                pos += SizeOf(property.countType);
                if (static_cast<int>(k) != header.indices) {
                    pos += n * SizeOf(property.type);
                    continue;
                }
                // Fanned as the indices come: (first, previous, this one).
                std::int32_t first = 0, previous = 0;
                for (std::size_t j = 0; j < n; ++j) {
                    const std::int64_t index = LoadInteger(property.type, base + pos, order);
                    pos += SizeOf(property.type);
                    if (index < 0 || index >= vertexCount) {
                        faults.faults[chunk] = "la faccia " + std::to_string(r) + " usa il punto " +
                                               std::to_string(index) + ", ma gli indici vanno da 0 a " +
                                               std::to_string(vertexCount - 1);
                        return;
                    }
                    const auto vertex = static_cast<std::int32_t>(index);
                    if (j == 0) first = vertex;
                    else if (j >= 2) mesh.triangles[triangle++] = {first, previous, vertex};
                    previous = vertex;
                }
            }
        }
    });
    faults.ThrowFirst(file);
}

void ReadBinary(std::string_view content, const std::string& file, const PlyHeader& header, ExchangeMesh& mesh,
                BarFeed& pointsFeed, BarFeed& facesFeed) {
    const ByteOrder order = header.format == PlyFormat::BinaryLittle ? ByteOrder::Little : ByteOrder::Big;
    std::size_t pos = header.body;
    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        const PlyElement& element = header.elements[e];
        if (!element.HasLists()) {
            // Room for it was checked with the header.
            if (static_cast<int>(e) == header.vertex) {
                ReadBinaryPoints(content, file, header, pos, order, mesh);
                pointsFeed(mesh.points.size());
            }
            pos += static_cast<std::size_t>(element.count * element.MinRecordBytes());
            continue;
        }
        const bool isFace = static_cast<int>(e) == header.face;
        const bool isVertex = static_cast<int>(e) == header.vertex;
        std::vector<FaceRun> runs;
        std::uint64_t triangles = 0;
        pos = WalkListElement(content, file, element, pos, order, isFace ? header.indices : -1,
                              isFace ? &runs : nullptr, triangles, &header.xyz, isVertex ? &mesh.points : nullptr);
        if (isVertex) pointsFeed(mesh.points.size());
        if (!isFace) continue;
        CheckItemCount(file, triangles, "il numero dei triangoli");
        mesh.triangles.resize(static_cast<std::size_t>(triangles));
        ReadBinaryFaces(content, file, header, runs, order, mesh);
        facesFeed(static_cast<std::size_t>(element.count));
    }
}

}  // namespace

ExchangeMesh ReadPly(std::string_view content, const std::string& fileName, WaitDialog* dialog,
                     std::size_t roundBytes) {
    // The header may come after a byte order mark, and with CR alone ending
    // its lines; then so does an ASCII body, while a binary one is left as it is.
    if (content.substr(0, 3) == textio::kByteOrderMark) content.remove_prefix(3);
    if (content.size() > 4 && content.substr(0, 4) == "ply\r" && content[4] != '\n') {
        std::string copy(content);
        const std::size_t end = copy.find("end_header\r");
        const auto headerEnd = static_cast<std::ptrdiff_t>(end == std::string::npos ? copy.size() : end + 11);
        std::replace(copy.begin(), copy.begin() + headerEnd, '\r', '\n');
        if (ReadHeader(copy, fileName).format == PlyFormat::Ascii) std::replace(copy.begin(), copy.end(), '\r', '\n');
        return ReadPly(copy, fileName, dialog, roundBytes);
    }
    const PlyHeader header = ReadHeader(content, fileName);
    ExchangeMesh mesh;
    BarFeed pointsFeed(dialog, wait::kModelPointsBar);
    BarFeed facesFeed(dialog, wait::kModelTrianglesBar);
    pointsFeed.Range(static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.vertex)].count));
    facesFeed.Range(
        header.face < 0 ? 0 : static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.face)].count));
    if (header.format == PlyFormat::Ascii)
        ReadAscii(content, fileName, header, mesh, pointsFeed, facesFeed, roundBytes);
    else ReadBinary(content, fileName, header, mesh, pointsFeed, facesFeed);
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

// ---- writing ----

namespace {

// Binary records, a block at a time formatted here and written as they are:
// each is a few stores, too little to share out over threads.
template <typename Format, typename Written>
void WriteRecords(textio::AtomicTextWriter& out, std::size_t count, std::size_t recordBytes, Format format,
                  Written written) {
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<char> block(std::min(count, kBlock) * recordBytes);
    for (std::size_t begin = 0; begin < count; begin += kBlock) {
        const std::size_t end = std::min(count, begin + kBlock);
        char* p = block.data();
        for (std::size_t i = begin; i < end; ++i) p = format(i, p);
        out.PutBytes(block.data(), static_cast<std::size_t>(p - block.data()));
        for (std::size_t i = begin; i < end; ++i) written(i);
    }
}

}  // namespace

void WritePly(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, bool binary, WaitDialog* dialog) {
    out.Put("ply\nformat ");
    out.Put(binary ? "binary_little_endian" : "ascii");
    out.Put(" 1.0\ncomment Pavio\nelement vertex ");
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put("\nproperty float x\nproperty float y\nproperty float z\nelement face ");
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    out.Put("\nproperty list uchar int vertex_indices\nend_header\n");
    if (dialog) {
        dialog->SetRange(wait::kModelPointsBar, static_cast<std::int64_t>(points.size()));
        dialog->SetRange(wait::kModelTrianglesBar, static_cast<std::int64_t>(triangles.size()));
    }
    auto movePoints = [&](std::size_t i) {
        if (dialog) dialog->SetPos(wait::kModelPointsBar, static_cast<std::int64_t>(i));
    };
    auto moveTriangles = [&](std::size_t i) {
        if (dialog) dialog->SetPos(wait::kModelTrianglesBar, static_cast<std::int64_t>(i));
    };
    if (binary) {
        WriteRecords(
            out, points.size(), 12,
            [&](std::size_t i, char* p) {
                p = textio::Store(points[i].x, p);
                p = textio::Store(points[i].y, p);
                return textio::Store(points[i].z, p);
            },
            movePoints);
        WriteRecords(
            out, triangles.size(), 13,
            [&](std::size_t i, char* p) {
                *p++ = 3;
                p = textio::Store(triangles[i].vertexA, p);
                p = textio::Store(triangles[i].vertexB, p);
                return textio::Store(triangles[i].vertexC, p);
            },
            moveTriangles);
        return;
    }
    textio::WriteLines(
        out, points.size(), 3 * textio::kMaxRoundTripFloat + 3,
        [&](std::size_t i, char* p) {
            p = textio::FormatRoundTrip(points[i].x, p);
            *p++ = ' ';
            p = textio::FormatRoundTrip(points[i].y, p);
            *p++ = ' ';
            p = textio::FormatRoundTrip(points[i].z, p);
            *p++ = '\n';
            return p;
        },
        movePoints);
    textio::WriteLines(
        out, triangles.size(), 2 + 3 * 12,
        [&](std::size_t i, char* p) {
            *p++ = '3';
            *p++ = ' ';
            p = textio::FormatInt(triangles[i].vertexA, p);
            *p++ = ' ';
            p = textio::FormatInt(triangles[i].vertexB, p);
            *p++ = ' ';
            p = textio::FormatInt(triangles[i].vertexC, p);
            *p++ = '\n';
            return p;
        },
        moveTriangles);
}

}  // namespace pavio
