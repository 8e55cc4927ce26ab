/*
 * Turns the bytes of an STL file into a mesh of welded points and writes a mesh back as binary
 * STL. Reading first decides between binary and ASCII from the size and the opening word. Either
 * path then gathers a flat list of corners, three in a row for each triangle, already checked and
 * less the shift, and hands it whole to the welding; the bounds are taken last, from the welded
 * points. Binary records have a fixed place and are decoded in chunks into a list sized
 * beforehand. ASCII text is cut into pieces that begin between two facets, so that each can be
 * parsed without its neighbours, and their corners are then joined.
 */
#include "formats/StlFile.h"

#include <cmath>
#include <cstring>

#include "formats/StoredCoordinate.h"
#include "parallel/Threads.h"
#include "textio/BinaryData.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using textio::LineFault;

// 80 bytes of free text and a 32-bit count, so the first triangle begins at byte 84.
constexpr std::size_t kHeaderBytes = 84;
// Twelve floats (the normal and three corners, 48 bytes) and a 16-bit field: a file of 2 triangles
// takes 84 + 2 * 50 = 184 bytes.
constexpr std::size_t kTriangleBytes = 50;

// `word` is the lower-case `keyword` in any letter case (ASCII letters only, whatever the locale).
bool SameWord(std::string_view word, std::string_view keyword) {
    // An empty token, which is how the end of a piece shows itself, matches no keyword because of
    // this test.
    if (word.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + ('a' - 'A')) : word[i];
        if (c != keyword[i]) return false;
    }
    return true;
}

// The word must end at a blank or at the end of the content: "  SOLID part" passes, "solidity"
// does not.
bool StartsWithSolid(std::string_view content) {
    std::size_t i = 0;
    while (i < content.size() && textio::IsBlank(content[i])) ++i;
    const std::string_view rest = content.substr(i);
    const std::size_t end = std::min<std::size_t>(rest.size(), 5);
    return end == 5 && SameWord(rest.substr(0, 5), "solid") && (rest.size() == 5 || textio::IsBlank(rest[5]));
}

// ---- binary ----

void ReadBinary(std::string_view content, const std::string& file, ExchangeMesh& mesh, parallel::Progress* progress,
                const Shift& shift) {
    // The count lies in bytes 80 to 83, so the length must be known before it is loaded.
    if (content.size() < kHeaderBytes)
        textio::FailBinary(file, "è troppo corto per un STL binario (" + std::to_string(content.size()) + " byte)");
    const auto count = textio::Load<std::uint32_t>(content.data() + 80);
    // The count is whatever the file says, so both checks come before the memory for its corners
    // is asked for.
    textio::CheckBinaryRoom(file, count, kTriangleBytes, content.size() - kHeaderBytes, "il numero dei triangoli");
    CheckItemCount(file, count, "il numero dei triangoli");
    // Widened before the product: in 32 bits, 1431655766 triangles times 3 would wrap to 2.
    std::vector<ModelPoint> corners(std::size_t{count} * 3);
    const std::size_t chunks = parallel::ParallelSlots(count, 1 << 15);
    // One place for each chunk, so the threads share no fault and need no lock; a chunk stops at
    // its first one, and the throw waits until all have returned.
    std::vector<std::optional<std::string>> faults(chunks);
    const char* const base = content.data() + kHeaderBytes;
    parallel::ForEachChunk(count, chunks, [&](std::size_t chunk, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const char* at = base + i * kTriangleBytes + 12;  // past the normal
            for (std::size_t k = 0; k < 3; ++k) {
                ModelPoint& corner = corners[3 * i + k];
                float* fields[3] = {&corner.x, &corner.y, &corner.z};
                for (int axis = 0; axis < 3; ++axis) {
                    // Corner k begins 12 * k bytes past the normal: y of the second corner of
                    // triangle 2 is at 84 + 100 + 12 + 12 + 4 = 212.
                    const auto value = textio::Load<float>(at + 12 * k + 4 * static_cast<std::size_t>(axis));
                    if (!StoreCoordinate(value, shift[static_cast<std::size_t>(axis)], *fields[axis])) {
                        faults[chunk] = std::string("la coordinata ") + "xyz"[axis] + " del vertice " +
                                        std::to_string(k + 1) + " del triangolo " + std::to_string(i) +
                                        " non è un numero finito";
                        return;
                    }
                }
            }
        }
    });
    for (const auto& fault : faults)
        if (fault) textio::FailBinary(file, *fault);
    // Reached only when no chunk left a fault, as a chunk that stopped early leaves the rest of
    // its corners unread.
    WeldCorners(corners, mesh);
    if (progress) {
        progress->Range(count);
        progress->AdvanceOver(0, count);
    }
}

// ---- ASCII ----

struct AsciiSlot {
    // Three in a row make a triangle; facets with more vertices are already split.
    std::vector<ModelPoint> corners;
};

// Walks the tokens of one piece as views into the text, without copying. Offsets in faults are
// counted from `base`, the start of the whole text, and not from the piece, so that they lead to
// the right line.
class TokenCursor {
public:
    TokenCursor(std::string_view piece, const char* base)
        : m_p(piece.data()), m_end(piece.data() + piece.size()), m_base(base) {}

    // The next token across lines; empty at the end of the piece.
    std::string_view Next() {
        while (m_p != m_end && textio::IsBlank(*m_p)) ++m_p;
        // Set even when no token is left, so a fault about a missing token points at the end of
        // the piece.
        m_start = m_p;
        while (m_p != m_end && !textio::IsBlank(*m_p)) ++m_p;
        return {m_start, static_cast<std::size_t>(m_p - m_start)};
    }
    // Starts from the end of the last token, still on its line: after a "solid" without a name
    // only the line end is passed, and the facet below is kept.
    void SkipLine() { m_p = textio::NextLine(m_p, m_end); }
    LineFault At(std::string what) const { return {static_cast<std::size_t>(m_start - m_base), std::move(what)}; }
    LineFault Expected(std::string_view what, std::string_view token) const {
        if (token.empty()) return At("atteso " + std::string(what) + ", trovata la fine del file");
        return At("atteso " + std::string(what) + ", trovato \"" + textio::Shown(token) + "\"");
    }

private:
    const char* m_p;
    const char* m_end;
    const char* m_base;
    const char* m_start = nullptr;
};

// Consumes one token, whether it matches or not; nothing returned means it matched.
std::optional<LineFault> Expect(TokenCursor& in, std::string_view keyword) {
    const std::string_view token = in.Next();
    if (SameWord(token, keyword)) return std::nullopt;
    return in.Expected("\"" + std::string(keyword) + "\"", token);
}

std::optional<LineFault> ParsePiece(AsciiSlot& slot, std::string_view piece, const char* base, const Shift& shift) {
    slot.corners.clear();
    TokenCursor in(piece, base);
    std::vector<ModelPoint> loop;
    for (;;) {
        const std::string_view token = in.Next();
        // The one place where running out of tokens is no fault. Inside a facet the empty token
        // fails the next comparison and is told as the end of the file, which is why pieces must
        // be cut between facets.
        if (token.empty()) return std::nullopt;
        // The rest of the line is free text and could itself hold "facet". Several solids in one
        // file all add to the same list of corners.
        if (SameWord(token, "solid") || SameWord(token, "endsolid")) {
            in.SkipLine();  // the solid's name
            continue;
        }
        if (!SameWord(token, "facet")) return in.Expected("\"facet\" o \"endsolid\"", token);
        if (auto fault = Expect(in, "normal")) return fault;
        // The normal must be three numbers but is not kept.
        for (int k = 0; k < 3; ++k) {
            const std::string_view n = in.Next();
            float value;
            if (!textio::ParseFloat(n.data(), n.data() + n.size(), value))
                return in.Expected("una componente della normale (un numero)", n);
        }
        if (auto fault = Expect(in, "outer")) return fault;
        if (auto fault = Expect(in, "loop")) return fault;
        loop.clear();
        for (;;) {
            const std::string_view word = in.Next();
            if (SameWord(word, "endloop")) break;
            if (!SameWord(word, "vertex")) return in.Expected("\"vertex\" o \"endloop\"", word);
            ModelPoint corner;
            float* fields[3] = {&corner.x, &corner.y, &corner.z};
            for (int axis = 0; axis < 3; ++axis) {
                const std::string_view v = in.Next();
                double value;
                // The shift is taken off the double, before the rounding to a float: with a shift
                // of 4500000, "4500123.456" is stored as about 123.456, while a float of the full
                // value could only hold 4500123.5.
                if (!ParseCoordinateText(v.data(), v.data() + v.size(), value) ||
                    !StoreCoordinate(value, shift[static_cast<std::size_t>(axis)], *fields[axis]))
                    return in.Expected(std::string(CoordinateName(axis)) + " (un numero finito)", v);
            }
            loop.push_back(corner);
        }
        if (loop.size() < 3)
            return in.At("attesi almeno tre vertici in una faccia, trovati " + std::to_string(loop.size()));
        // A fan around the first vertex, which keeps the turning sense: vertices 0 1 2 3 give (0,
        // 1, 2) and (0, 2, 3), and n vertices give n - 2 triangles.
        for (std::size_t k = 1; k + 1 < loop.size(); ++k) {
            slot.corners.push_back(loop[0]);
            slot.corners.push_back(loop[k]);
            slot.corners.push_back(loop[k + 1]);
        }
        if (auto fault = Expect(in, "endfacet")) return fault;
    }
}

// Whether the last token before `at` is "endfacet".
bool AfterEndfacet(const char* base, const char* at) {
    // Both walks stop at `base`; with no token before `at` the word is empty and the answer is
    // false.
    const char* e = at;
    while (e != base && textio::IsBlank(e[-1])) --e;
    const char* s = e;
    while (s != base && !textio::IsBlank(s[-1])) --s;
    return SameWord(std::string_view(s, static_cast<std::size_t>(e - s)), "endfacet");
}

// The start of the first line at or after `offset` that opens a facet or ends
// a solid right after an "endfacet": there a reading from the start is
// between two facets or has met a fault before, so a piece may begin there.
// (Tokens run across lines: a piece begun at any "facet" line could leave the
// piece before it in the middle of a facet and have it told as the end of
// the file.)
std::size_t FacetStartFrom(std::string_view text, std::size_t offset) {
    const char* const base = text.data();
    const char* const end = base + text.size();
    const char* p = base + textio::LineStartFrom(text, offset);
    while (p != end) {
        const char* q = textio::SkipLineBlanks(p, end);
        const char* e = textio::TokenEnd(q, end);
        const std::string_view word(q, static_cast<std::size_t>(e - q));
        if ((SameWord(word, "facet") || SameWord(word, "endsolid")) && AfterEndfacet(base, p))
            return static_cast<std::size_t>(p - base);
        p = textio::NextLine(q, end);
    }
    // With no such line left, the piece before runs to the end of the text.
    return text.size();
}

void ReadAscii(std::string_view text, const std::string& file, ExchangeMesh& mesh, parallel::Progress* progress,
               std::size_t roundBytes, const Shift& shift) {
    std::vector<ModelPoint> corners;
    if (progress) progress->Range(RoundsOf(text.size(), roundBytes));
    // Offset 0 is taken as it is: no "endfacet" comes before the first facet, so the search would
    // pass over it and begin at a later one.
    textio::ReadInRounds<AsciiSlot>(
        text, 0, file, [&](std::size_t offset) { return offset == 0 ? 0 : FacetStartFrom(text, offset); }, nullptr,
        [&](AsciiSlot& slot, std::string_view piece, std::size_t) {
            return ParsePiece(slot, piece, text.data(), shift);
        },
        [&](AsciiSlot& slot) {
            corners.insert(corners.end(), slot.corners.begin(), slot.corners.end());
            CheckItemCount(file, corners.size() / 3, "il numero dei triangoli");
        },
        progress, roundBytes);
    // A file cut short between two facets still lacks its last line.
    std::size_t last = text.size();
    while (last > 0 && textio::IsBlank(text[last - 1])) --last;
    // Looks for LF alone, so text with only CR must have been converted before, or the whole of it
    // would count as the last line.
    std::size_t lineStart = last;
    while (lineStart > 0 && text[lineStart - 1] != '\n') --lineStart;
    std::size_t wordStart = lineStart;
    while (wordStart < last && textio::IsBlank(text[wordStart])) ++wordStart;
    const std::string_view lastLine = text.substr(wordStart, last - wordStart);
    // A name may follow, as in "endsolid part", but "endsolids" is refused, and so is a text with
    // nothing but blanks.
    if (lastLine.size() < 8 || !SameWord(lastLine.substr(0, 8), "endsolid") ||
        (lastLine.size() > 8 && !textio::IsBlank(lastLine[8])))
        textio::FailAtOffset(text, file, text.size(), "atteso \"endsolid\", trovata la fine del file");
    WeldCorners(corners, mesh);
}

}  // namespace

ExchangeMesh ReadStl(std::string_view content, const std::string& fileName, parallel::Progress* triangles,
                     std::size_t roundBytes, const Shift& shift) {
    ExchangeMesh mesh;
    // The size decides before the opening word, since a binary header may also begin with "solid":
    // 684 bytes with a count of 12 is binary whatever the header says. The length test guards both
    // the load and the unsigned subtraction, and the product is made in 64 bits.
    const bool binarySize = content.size() >= kHeaderBytes &&
                            content.size() - kHeaderBytes ==
                                std::uint64_t{textio::Load<std::uint32_t>(content.data() + 80)} * kTriangleBytes;
    // Text may come with a byte order mark, and with CR alone ending its lines.
    std::string_view text = content;
    if (!binarySize && text.substr(0, 3) == textio::kByteOrderMark) text.remove_prefix(3);
    if (!binarySize && StartsWithSolid(text)) {
        if (textio::LineEndOf(text) == '\r') {
            // The parser's views point into this copy, which lives until the corners have been
            // welded.
            const std::string copy = textio::WithLfLineEnds(text);
            ReadAscii(copy, fileName, mesh, triangles, roundBytes, shift);
        } else {
            ReadAscii(text, fileName, mesh, triangles, roundBytes, shift);
        }
    } else {
        ReadBinary(content, fileName, mesh, triangles, shift);
    }
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

void WriteStl(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift) {
    char header[kHeaderBytes];
    std::memset(header, ' ', 80);
    constexpr std::string_view kTitle = "Pavio: STL binario";  // never "solid", which would read as ASCII
    std::memcpy(header, kTitle.data(), kTitle.size());
    textio::Store(static_cast<std::uint32_t>(triangles.size()), header + 80);
    out.PutBytes(header, sizeof header);
    if (progress.triangles) progress.triangles->Range(static_cast<std::int64_t>(triangles.size()));
    textio::WriteLines(
        out, triangles.size(), kTriangleBytes,
        [&](std::size_t i, char* p) {
            const ModelPoint& a = points[static_cast<std::size_t>(triangles[i].vertexA)];
            const ModelPoint& b = points[static_cast<std::size_t>(triangles[i].vertexB)];
            const ModelPoint& c = points[static_cast<std::size_t>(triangles[i].vertexC)];
            // Differences of the stored coordinates, in double: the shift would cancel out here,
            // so it is left out.
            const double ux = double{b.x} - a.x, uy = double{b.y} - a.y, uz = double{b.z} - a.z;
            const double vx = double{c.x} - a.x, vy = double{c.y} - a.y, vz = double{c.z} - a.z;
            double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A triangle without area has length 0 and gets the zero normal instead of a division
            // by zero. For corners (0, 0, 0), (2, 0, 0), (0, 2, 0) the product is (0, 0, 4), its
            // length 4 and the normal (0, 0, 1).
            if (length > 0 && std::isfinite(length)) nx /= length, ny /= length, nz /= length;
            else nx = ny = nz = 0;
            for (double n : {nx, ny, nz}) p = textio::Store(static_cast<float>(n), p);
            for (const ModelPoint* v : {&a, &b, &c}) {
                p = textio::Store(static_cast<float>(v->x + shift[0]), p);
                p = textio::Store(static_cast<float>(v->y + shift[1]), p);
                p = textio::Store(static_cast<float>(v->z + shift[2]), p);
            }
            // The closing 16-bit field brings the 48 bytes of floats to the 50 announced to
            // WriteLines.
            return textio::Store(std::uint16_t{0}, p);
        },
        progress.triangles);
}

}  // namespace pavio
