/*
 * Turns the records after the header into points and fanned triangles. The text path first counts
 * the record lines of each piece, so that a piece knows the index of its first record and can be
 * parsed by itself; the results are then joined in file order, because a point's place in the mesh
 * is its index. The binary path carries one byte position from element to element. Records without
 * lists have a fixed size and are reached by multiplication. Records with lists are walked once in
 * order, which checks their sizes and notes where runs of faces start, and the faces are then read
 * in chunks, each writing its own range of triangles.
 */
#include "formats/PlyBody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/StoredCoordinate.h"
#include "textio/BinaryData.h"
#include "textio/Numbers.h"

namespace pavio::ply {

using textio::ByteOrder;
using textio::LineFault;

// ---- ASCII ----

namespace {

// Results of one piece of text. A slot may still hold those of an earlier round, so the parse pass
// empties all but `lines`, which the count pass has just set and which is needed again when the
// piece is joined.
struct AsciiSlot {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::size_t lines = 0;  // records, from the count pass
    std::size_t faces = 0;
};

// Must agree with AsciiBody::Parse on which lines are records: one line too many or too few here
// would shift the record index of every later piece. "1 2 3", an empty line, a line of blanks and
// "4 5 6" give 2.
std::size_t CountRecordLines(std::string_view piece) {
    std::size_t lines = 0;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p != end) {
        const char* q = textio::SkipLineBlanks(p, end);
        // A last line without a line feed counts as well.
        if (q != end && *q != '\n') ++lines;
        p = textio::NextLine(q, end);
    }
    return lines;
}

// header.xyz holds property positions within the vertex element, so they are compared only when
// `element` is that one; property 0 of the faces is not x.
std::string PropertyName(const PlyHeader& header, std::size_t element, std::size_t k) {
    if (static_cast<int>(element) == header.vertex)
        for (int axis = 0; axis < 3; ++axis)
            if (header.xyz[static_cast<std::size_t>(axis)] == static_cast<int>(k))
                return std::string(CoordinateName(axis));
    return "la proprietà \"" + textio::Shown(header.elements[element].properties[k].name) + "\"";
}

class AsciiBody {
public:
    // Builds the running sums that turn a record index into an element: counts 8, 0 and 6 give 0,
    // 8, 8, 14. `text` must be the whole content, not a piece, since fault offsets are taken from
    // its start.
    AsciiBody(const PlyHeader& header, std::string_view text, const Shift& shift)
        : m_header(header), m_base(text.data()), m_shift(shift) {
        std::uint64_t first = 0;
        for (const PlyElement& element : header.elements) {
            m_firstRecord.push_back(first);
            first += element.count;
        }
        m_total = first;
        // The closing total lets Parse look at element + 1 even for the last element.
        m_firstRecord.push_back(first);
        m_vertexCount = static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.vertex)].count);
        // The inverse of header.xyz, from property to axis: with properties nx, x, y, z it holds
        // -1, 0, 1, 2.
        m_axisOf.assign(header.elements[static_cast<std::size_t>(header.vertex)].properties.size(), -1);
        for (int axis = 0; axis < 3; ++axis)
            m_axisOf[static_cast<std::size_t>(header.xyz[static_cast<std::size_t>(axis)])] = axis;
    }
    std::uint64_t total() const { return m_total; }

    // Parses a piece that starts at a line start and whose first record has index `record` in the
    // whole body. It stops at m_total, so lines after the last declared record are ignored
    // whatever they hold.
    std::optional<LineFault> Parse(AsciiSlot& slot, std::string_view piece, std::uint64_t record) const {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        // Finds the last element starting at or before `record`: with sums 0, 8, 8, 14, record 8
        // gives element 2 and so passes over the empty element 1. A record past the total gives
        // the closing entry, but then the loop does not run.
        std::size_t element = static_cast<std::size_t>(
            std::upper_bound(m_firstRecord.begin(), m_firstRecord.end(), record) - m_firstRecord.begin() - 1);
        // Kept across records so that its memory is used again from face to face.
        std::vector<std::int32_t> polygon;
        while (p != end && record < m_total) {
            p = textio::SkipLineBlanks(p, end);
            if (p == end) break;
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lineEnd) lineEnd = end;
            // A blank line takes no record index, just as CountRecordLines leaves it out.
            if (p == lineEnd) {
                p = lineEnd + 1;
                continue;
            }
            while (record >= m_firstRecord[element + 1]) ++element;
            if (auto fault = ParseRecord(slot, element, p, lineEnd, polygon)) return fault;
            ++record;
            // Without a final line feed there is nothing to step over, and lineEnd + 1 would lie
            // past the end of the piece.
            p = lineEnd == end ? end : lineEnd + 1;
        }
        return std::nullopt;
    }

private:
    // The offset is from the start of the whole text, even when p lies in a later piece.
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

    // Reads one line property by property: a scalar takes one token, a list its count and then
    // that many tokens. Tokens of skipped properties must be present but their text is not
    // checked. The point is added only once the whole line has proved good.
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
            // `first` is moved even when no token is left, so the message of `missing` points at
            // the end of the line.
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
                // m_axisOf has entries for the vertex properties only, so it must not be indexed
                // with a property of another element.
                const int axis = isVertex ? m_axisOf[k] : -1;
                if (axis < 0) continue;  // skipped
                if (!ParseCoordinate(property.type, first, last, m_shift[static_cast<std::size_t>(axis)],
                                     *fields[axis]))
                    return At(first, "atteso " + std::string(CoordinateName(axis)) +
                                         (IsInteger(property.type) ? " (un numero intero)" : " (un numero finito)") +
                                         ", trovato \"" + Token(first, last) + "\"");
                continue;
            }
            if (!next()) return missing(k, true, false);
            std::int64_t n = 0, low, high;
            // The count has to fit its declared type as well as be non-negative: 300 is refused
            // for an 8-bit unsigned count, although the text could hold it.
            LimitsOf(property.countType, low, high);
            if (!textio::ParseInt64(first, last, n) || n < 0 || n > high)
                return At(first, "atteso " + Described(element, k, true, false) +
                                     " (un numero intero non negativo), trovato \"" + Token(first, last) + "\"");
            // Only this list of the face element becomes triangles; other lists are stepped over
            // token by token.
            const bool indices = isFace && static_cast<int>(k) == m_header.indices;
            if (indices) polygon.clear();
            for (std::int64_t j = 0; j < n; ++j) {
                // No memory is set aside from n, so a huge count on a short line simply ends here
                // at the first token that is not there.
                if (!next()) return missing(k, false, indices);
                if (!indices) continue;
                std::int64_t index = -1;
                if (!textio::ParseInt64(first, last, index))
                    return At(first,
                              "atteso un indice di punto (un numero intero), trovato \"" + Token(first, last) + "\"");
                // Checked against the count the header declares, not the points read so far:
                // pieces are parsed apart from each other, and faces may come before the points.
                // With 8 points, 0 to 7 pass.
                if (index < 0 || index >= m_vertexCount)
                    return At(first, "atteso un indice di punto compreso tra 0 e " + std::to_string(m_vertexCount - 1) +
                                         ", trovato " + std::to_string(index));
                polygon.push_back(static_cast<std::int32_t>(index));
            }
            if (indices) AppendFan(slot.triangles, polygon.data(), polygon.size());
        }
        // A line with more tokens than its properties ask for is a fault: "0 0 0 255" fails at 255
        // when only x, y and z are declared.
        const char* rest = textio::SkipLineBlanks(p, lineEnd);
        if (rest != lineEnd)
            return At(rest,
                      "attesa la fine della riga, trovato \"" + Token(rest, textio::TokenEnd(rest, lineEnd)) + "\"");
        if (isVertex) slot.points.push_back(point);
        // Counts the face, not its triangles, because progress is told in faces; a face of two
        // points counts too.
        if (isFace) ++slot.faces;
        return std::nullopt;
    }

    static std::string Token(const char* first, const char* last) {
        return textio::Shown(std::string_view(first, static_cast<std::size_t>(last - first)));
    }

    // Floats of either width are read as the double nearest their text, and
    // stored as every coordinate is.
    static bool ParseCoordinate(PlyType type, const char* first, const char* last, double shift, float& value) {
        // An integer property takes only whole numbers within the limits of its type, so 256 is
        // refused for an 8-bit unsigned x. The shift is handed on with the full double, before the
        // value is narrowed to float.
        double d;
        if (!IsInteger(type)) return ParseCoordinateText(first, last, d) && StoreCoordinate(d, shift, value);
        std::int64_t v, low, high;
        LimitsOf(type, low, high);
        if (!textio::ParseInt64(first, last, v) || v < low || v > high) return false;
        return StoreCoordinate(static_cast<double>(v), shift, value);
    }

    // A reference, so the header has to outlive this object.
    const PlyHeader& m_header;
    const char* m_base;
    // One entry more than there are elements, never decreasing; equal neighbours mark an empty
    // element.
    std::vector<std::uint64_t> m_firstRecord;
    std::uint64_t m_total = 0;
    std::int64_t m_vertexCount = 0;
    std::vector<int> m_axisOf;  // for each property of the points, its axis or -1
    Shift m_shift;
};

// Names a record by its place in its own element, counted from one. With 8 points and then 6
// faces, record 10 is face 10 - 8 + 1 = 3 of 6. The last return is reached only for an index at or
// past the total.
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

}  // namespace

// `done` and `faces` change only when a piece is joined, so the parse passes of a round all see
// the same `done`.
void ReadAsciiBody(std::string_view text, const std::string& file, const PlyHeader& header, ExchangeMesh& mesh,
                   MeshProgress progress, std::size_t roundBytes, const Shift& shift) {
    const AsciiBody body(header, text, shift);
    std::uint64_t done = 0;
    std::int64_t faces = 0;
    std::int64_t pointsTold = 0, facesTold = 0;
    textio::ReadInRounds<AsciiSlot>(
        text, header.body, file, [&](std::size_t offset) { return textio::LineStartFrom(text, offset); },
        [](AsciiSlot& slot, std::string_view piece) { return slot.lines = CountRecordLines(piece); },
        [&](AsciiSlot& slot, std::string_view piece, std::size_t earlier) {
            slot.points.clear();
            slot.triangles.clear();
            slot.faces = 0;
            // The index of the piece's first record: those of finished rounds plus those counted
            // in the pieces before it. With 1000 done and pieces of 40 and 60 lines ahead, it
            // starts at 1100.
            return body.Parse(slot, piece, done + earlier);
        },
        [&](AsciiSlot& slot) {
            mesh.points.insert(mesh.points.end(), slot.points.begin(), slot.points.end());
            mesh.triangles.insert(mesh.triangles.end(), slot.triangles.begin(), slot.triangles.end());
            // Tested on the running total after every piece, not just once at the end.
            CheckItemCount(file, mesh.triangles.size(), "il numero dei triangoli");
            faces += static_cast<std::int64_t>(slot.faces);
            // Takes in lines past the last declared record too, so `done` can end above the total.
            done += slot.lines;
            // Every vertex and face taken so far, as a reading line after line tells them.
            const auto points = static_cast<std::int64_t>(mesh.points.size());
            if (progress.points) progress.points->AdvanceOver(pointsTold, points);
            if (progress.triangles) progress.triangles->AdvanceOver(facesTold, faces);
            pointsTold = points;
            facesTold = faces;
        },
        nullptr, roundBytes);
    // Too few records is a fault, and `done` is then the index of the first one that is absent.
    // Extra lines only make `done` larger and pass.
    if (done < body.total())
        textio::FailAtOffset(text, file, text.size(), MissingRecord(header, done) + ", trovata la fine del file");
}

// ---- binary ----

namespace {

// A double holds every value of all these types exactly, so one return type serves them all.
double LoadNumber(PlyType type, const char* at, ByteOrder order) {
    switch (type) {
        // The cast is needed because plain char may be signed or unsigned, depending on the
        // platform.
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

// Going through double loses nothing, since the integer types have at most 32 bits; 4294967295 in
// a UInt32 comes back as that positive number.
std::int64_t LoadInteger(PlyType type, const char* at, ByteOrder order) {
    return static_cast<std::int64_t>(LoadNumber(type, at, order));
}

// The first fault among chunks read at once: the one of the earliest chunk.
struct ChunkFaults {
    // One entry per chunk, made before the threads start, so each chunk writes its own without a
    // lock.
    explicit ChunkFaults(std::size_t chunks) : faults(chunks) {}
    void ThrowFirst(const std::string& file) const {
        // Call this only after the parallel loop has ended. Each chunk stops at its own first
        // fault, so the first entry set, in chunk order, is the one a reading from the start would
        // meet.
        for (const auto& fault : faults)
            if (fault) textio::FailBinary(file, *fault);
    }
    std::vector<std::optional<std::string>> faults;
};

// Needs an element without lists and with all its bytes present from `pos`, as no bounds are
// checked here. Float x, y, z followed by three 8-bit colours give offsets 0, 4, 8 and a record of
// 15 bytes, so point 10 starts at pos + 150.
void ReadBinaryPoints(std::string_view content, const std::string& file, const PlyHeader& header, std::size_t pos,
                      ByteOrder order, const Shift& shift, ExchangeMesh& mesh) {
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
    // Sized before the threads start, so that each writes its points in place and the vector never
    // moves.
    mesh.points.resize(count);
    const std::size_t chunks = parallel::ParallelSlots(count, 1 << 16);
    ChunkFaults faults(chunks);
    const char* const base = content.data() + pos;
    parallel::ForEachChunk(count, chunks, [&](std::size_t chunk, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const char* at = base + i * record;
            ModelPoint& point = mesh.points[i];
            float* fields[3] = {&point.x, &point.y, &point.z};
            for (int axis = 0; axis < 3; ++axis) {
                const double value = LoadNumber(types[axis], at + offsets[axis], order);
                if (!StoreCoordinate(value, shift[static_cast<std::size_t>(axis)], *fields[axis])) {
                    faults.faults[chunk] = std::string("la coordinata ") + "xyz"[axis] + " del punto " +
                                           std::to_string(i) + " non è un numero finito";
                    // Ends this chunk only; the others go on, and an earlier one may still find an
                    // earlier fault.
                    return;
                }
            }
        }
    });
    faults.ThrowFirst(file);
}

// Walks the records of an element with lists from `pos`; returns the offset
// past them. For the face element, notes where every run of records starts
// and how many triangles come before it, to read them again at once.
struct FaceRun {
    // Counted from the start of the content, not of the body.
    std::size_t offset;
    std::uint64_t record;
    // Also the index in mesh.triangles where the run writes its first triangle.
    std::uint64_t triangle;
};

// A vertex element with lists (rare) has its points read on the way, into `points`.
std::size_t WalkListElement(std::string_view content, const std::string& file, const PlyElement& element,
                            std::size_t pos, ByteOrder order, int indices, std::vector<FaceRun>* runs,
                            std::uint64_t& triangles, const std::array<int, 3>* xyz = nullptr,
                            std::vector<ModelPoint>* points = nullptr, const Shift& shift = {}) {
    constexpr std::uint64_t kRecordsPerRun = 1 << 16;
    const std::size_t end = content.size();
    const char* const base = content.data();
    triangles = 0;
    // Only chooses the wording of the truncation message.
    const bool isFace = element.name == "face";
    if (points) points->resize(static_cast<std::size_t>(element.count));
    for (std::uint64_t r = 0; r < element.count; ++r) {
        // Notes records 0, 65536, 131072 and so on. If all faces have four corners, the second run
        // starts at triangle 131072.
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
                // Compares with the bytes left instead of adding to pos; pos never passes end, so
                // the subtraction cannot wrap.
                if (end - pos < SizeOf(property.type)) truncated();
                // Without `points` the loop ends at once, so `xyz` is followed only when there are
                // points to fill.
                for (int axis = 0; points && axis < 3; ++axis) {
                    if ((*xyz)[static_cast<std::size_t>(axis)] != static_cast<int>(k)) continue;
                    const double value = LoadNumber(property.type, base + pos, order);
                    ModelPoint& point = (*points)[static_cast<std::size_t>(r)];
                    if (!StoreCoordinate(value, shift[static_cast<std::size_t>(axis)],
                                         axis == 0   ? point.x
                                         : axis == 1 ? point.y
                                                     : point.z))
                        textio::FailBinary(file, std::string("la coordinata ") + "xyz"[axis] + " del punto " +
                                                     std::to_string(r) + " non è un numero finito");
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
            // Divides the bytes left instead of multiplying n, which could overflow. With 10 bytes
            // left and 4-byte items, 2 fit, so a count of 3 is cut short.
            if (static_cast<std::uint64_t>(n) > (end - pos) / SizeOf(property.type)) truncated();
            pos += static_cast<std::size_t>(n) * SizeOf(property.type);
            // A polygon of n corners fans into n - 2 triangles, and fewer than three corners into
            // none. This must match what ReadBinaryFaces writes, as its places in the mesh come
            // from this sum.
            if (static_cast<int>(k) == indices && n >= 3) triangles += static_cast<std::uint64_t>(n - 2);
        }
    }
    return pos;
}

// Relies on WalkListElement having passed over the same records: sizes and counts are known to
// fit, so only the index values are checked. mesh.triangles must already have its final size, as
// the chunks write into it by position.
void ReadBinaryFaces(std::string_view content, const std::string& file, const PlyHeader& header,
                     const std::vector<FaceRun>& runs, ByteOrder order, ExchangeMesh& mesh) {
    const PlyElement& element = header.elements[static_cast<std::size_t>(header.face)];
    const auto vertexCount = static_cast<std::int64_t>(header.elements[static_cast<std::size_t>(header.vertex)].count);
    if (runs.empty()) return;
    // A chunk can start only where a run does, so there are never more chunks than runs.
    const std::size_t chunks = std::min(runs.size(), parallel::ParallelSlots(element.count, 1 << 16));
    ChunkFaults faults(chunks);
    const char* const base = content.data();
    parallel::ForEachChunk(runs.size(), chunks, [&](std::size_t chunk, std::size_t firstRun, std::size_t lastRun) {
        // An empty share must leave here, since firstRun may then be past the last run.
        if (firstRun == lastRun) return;
        std::size_t pos = runs[firstRun].offset;
        std::size_t triangle = static_cast<std::size_t>(runs[firstRun].triangle);
        // A chunk ends where the next one's first run begins, or at the last face. With 150000
        // faces the runs start at 0, 65536 and 131072, and the last goes on to 150000.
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
                    // Corners 4, 5, 6, 7 give (4, 5, 6) and then (4, 6, 7); the first two corners
                    // write nothing.
                    if (j == 0) first = vertex;
                    else if (j >= 2) mesh.triangles[triangle++] = {first, previous, vertex};
                    previous = vertex;
                }
            }
        }
    });
    faults.ThrowFirst(file);
}

}  // namespace

// Takes the elements in header order, since only the size of one tells where the next begins.
// Bytes after the last element are not looked at.
void ReadBinaryBody(std::string_view content, const std::string& file, const PlyHeader& header, ExchangeMesh& mesh,
                    MeshProgress progress, const Shift& shift) {
    auto pointsRead = [&] {
        if (progress.points) progress.points->AdvanceOver(0, static_cast<std::int64_t>(mesh.points.size()));
    };
    const ByteOrder order = header.format == PlyFormat::BinaryLittle ? ByteOrder::Little : ByteOrder::Big;
    std::size_t pos = header.body;
    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        const PlyElement& element = header.elements[e];
        if (!element.HasLists()) {
            // Room for it was checked with the header.
            if (static_cast<int>(e) == header.vertex) {
                ReadBinaryPoints(content, file, header, pos, order, shift, mesh);
                pointsRead();
            }
            // Without lists the smallest record size is the exact one, so the whole element is
            // passed in one step, whether or not it was read.
            pos += static_cast<std::size_t>(element.count * element.MinRecordBytes());
            continue;
        }
        const bool isFace = static_cast<int>(e) == header.face;
        const bool isVertex = static_cast<int>(e) == header.vertex;
        std::vector<FaceRun> runs;
        std::uint64_t triangles = 0;
        // `pos` already lies past the element when its faces are read; that second reading goes by
        // the offsets in `runs`.
        pos =
            WalkListElement(content, file, element, pos, order, isFace ? header.indices : -1, isFace ? &runs : nullptr,
                            triangles, &header.xyz, isVertex ? &mesh.points : nullptr, shift);
        if (isVertex) pointsRead();
        if (!isFace) continue;
        // The count is checked before memory for that many triangles is asked for.
        CheckItemCount(file, triangles, "il numero dei triangoli");
        mesh.triangles.resize(static_cast<std::size_t>(triangles));
        ReadBinaryFaces(content, file, header, runs, order, mesh);
        if (progress.triangles) progress.triangles->AdvanceOver(0, static_cast<std::int64_t>(element.count));
    }
}

}  // namespace pavio::ply
