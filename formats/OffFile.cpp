/*
 * Reads text OFF files into a mesh and writes them. ReadHeader finds the keyword and the counts
 * and holds the counts against the file size; the body is then read in rounds of pieces. Each
 * piece is first counted in record lines, which tells OffBody the number of its first record and
 * so whether a line is a point or a face. Finished slots are appended in turn and their records
 * added to a running total, which at the end shows whether the file stopped too early. The count
 * pass and the parser must agree on what a record line is.
 */
#include "formats/OffFile.h"

#include <array>
#include <cstring>
#include <limits>

#include "formats/MeshLines.h"
#include "formats/StoredCoordinate.h"
#include "textio/FloatText.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using textio::LineFault;

// Shortest lines of a point ("0 0 0") and of a face ("3 0 0 0"), with their line ends.
constexpr std::uint64_t kLeastPointLine = 6;
// ParseFace refuses fewer than three corners, so a valid face line cannot be shorter. ReadHeader
// uses both minimums to limit the counts.
constexpr std::uint64_t kLeastFaceLine = 8;

const char* LineEnd(const char* p, const char* end) {
    const void* nl = p == end ? nullptr : std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return nl ? static_cast<const char*>(nl) : end;
}

// What ends a token inside a line: a blank, or '#', which comments out the rest of the line.
constexpr auto kTokenEnds = [] {
    // The line feed is absent because tokens are looked for only within a line already cut at it.
    std::array<bool, 256> ends{};
    for (unsigned char c : {' ', '\t', '\r', '\v', '\f', '#'}) ends[c] = true;
    return ends;
}();

// The cast matters: where char is signed, a byte from 0x80 up would index before the table.
inline bool EndsToken(char c) { return kTokenEnds[static_cast<unsigned char>(c)]; }

// The token at or after `p` on the line ending at `lineEnd`, `p` left past
// it; false at the line end or at a '#'.
inline bool NextToken(const char*& p, const char* lineEnd, const char*& first, const char*& last) {
    // On false, `first` and `last` keep their earlier values. Callers that quote a token in a
    // message therefore set them before the call.
    p = textio::SkipLineBlanks(p, lineEnd);
    if (p == lineEnd || *p == '#') return false;
    first = p;
    while (p != lineEnd && !EndsToken(*p)) ++p;
    last = p;
    return true;
}

// The next token when it is a plain decimal of at most 18 digits, as nearly
// every count and index is: read as it is scanned. False, with `p` kept, for
// anything else, which the general path reads.
inline bool QuickInteger(const char*& p, const char* lineEnd, std::int64_t& value) {
    const char* q = textio::SkipLineBlanks(p, lineEnd);
    const char* const digits = q;
    std::int64_t v = 0;
    while (q != lineEnd && static_cast<unsigned char>(*q - '0') < 10 && q - digits < 18) v = v * 10 + (*q++ - '0');
    // Tokens such as "-3", "+4" and "12.0" fall out here, as does a 19th digit, which stops the
    // scan without ending the token. Eighteen digits stay below 10^18, so the sum cannot overflow
    // 64 bits.
    if (q == digits || (q != lineEnd && !EndsToken(*q))) return false;
    value = v;
    p = q;
    return true;
}

// CountRecordLines applies the same test; a change to one has to be made in the other, or record
// numbers drift between pieces.
bool IsRecordLine(const char* p, const char* lineEnd) {
    p = textio::SkipLineBlanks(p, lineEnd);
    return p != lineEnd && *p != '#';
}

std::string Token(const char* first, const char* last) {
    return textio::Shown(std::string_view(first, static_cast<std::size_t>(last - first)));
}

struct OffHeader {
    std::uint64_t points = 0;
    std::uint64_t faces = 0;
    std::size_t body = 0;  // offset of the line after the counts
};

bool StartsWithDigit(std::string_view word) { return !word.empty() && word[0] >= '0' && word[0] <= '9'; }

// Takes the keyword with its prefixes, then two or three counts, and returns where the body
// begins. Blank and comment lines are passed over before the keyword and before the counts. The
// offsets it reports are relative to `text`.
OffHeader ReadHeader(std::string_view text, const std::string& file) {
    const char* const base = text.data();
    const char* const end = base + text.size();
    auto fail = [&](const char* at, const std::string& what) {
        textio::FailAtOffset(text, file, static_cast<std::size_t>(at - base), what);
    };
    // The first line with anything on it holds the keyword.
    const char* p = base;
    while (p != end && !IsRecordLine(p, LineEnd(p, end))) p = textio::NextLine(p, end);
    if (p == end) fail(p, "attesa la parola \"OFF\" in testa al file, trovata la fine del file");
    const char* lineEnd = LineEnd(p, end);
    const char *first = p, *last = p;
    NextToken(p, lineEnd, first, last);
    const std::string_view word(first, static_cast<std::size_t>(last - first));
    // [ST][C][N][4][n]OFF: texture coordinates, colours, normals, a fourth
    // coordinate, a dimension of the file's own.
    std::size_t k = 0;
    // The prefixes are taken in this fixed order, so "STCNOFF" is read and "NCOFF" is not. `k`
    // moves only over characters that matched and so never passes the end of the word, which keeps
    // substr from throwing.
    if (word.substr(k, 2) == "ST") k += 2;
    if (word.substr(k, 1) == "C") ++k;
    if (word.substr(k, 1) == "N") ++k;
    const bool fourth = word.substr(k, 1) == "4";
    if (fourth) ++k;
    const bool dimension = word.substr(k, 1) == "n";
    if (dimension) ++k;
    // Counts may follow the keyword without a blank, as some collections have them.
    if (word.substr(k, 3) != "OFF" || (k + 3 < word.size() && !StartsWithDigit(word.substr(k + 3))))
        fail(first, "attesa la parola \"OFF\" (o COFF, NOFF, STOFF, ...) in testa al file, trovato \"" +
                        Token(first, last) + "\"");
    k += 3;
    // Refused only after "OFF" has been matched, so that a word which merely starts with '4' or
    // 'n' gets the message about the keyword instead.
    if (fourth || dimension)
        fail(first, "\"" + textio::Shown(word.substr(0, k)) +
                        "\": sono letti solo i file OFF in 3D, non quelli in 4 o in n dimensioni");

    std::vector<std::pair<const char*, const char*>> counts;
    // For "OFF8 6 12" the first count is the "8" left over in the keyword's token, and the other
    // two follow as tokens of their own.
    if (k < word.size()) counts.emplace_back(first + k, last);
    // Looks ahead with a copy: `p` has to stay in front of the counts for the loop that collects
    // them.
    const char* rest = p;
    const bool more = NextToken(rest, lineEnd, first, last);
    if (more && std::string_view(first, static_cast<std::size_t>(last - first)) == "BINARY")
        fail(first, "il formato OFF binario non è letto, solo quello di testo");
    // The counts: on the keyword's line, or on the next line with anything on it.
    if (counts.empty() && !more) {
        // Reached only when the keyword stands alone on its line. `lineEnd` moves along with `p`,
        // because the body starts after whichever line held the counts.
        p = textio::NextLine(lineEnd, end);
        while (p != end && !IsRecordLine(p, LineEnd(p, end))) p = textio::NextLine(p, end);
        if (p == end) fail(p, "atteso il numero dei punti, trovata la fine del file");
        lineEnd = LineEnd(p, end);
    }
    while (NextToken(p, lineEnd, first, last)) counts.emplace_back(first, last);
    static constexpr const char* kNames[] = {"il numero dei punti", "il numero delle facce", "il numero degli spigoli"};
    std::uint64_t values[3] = {};
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const auto [from, to] = counts[c];
        // The third count, of edges, may be left out; when present it must be a valid number,
        // though its value is not kept. A fourth token is refused.
        if (c == 3) fail(from, "attesa la fine della riga, trovato \"" + Token(from, to) + "\"");
        std::int64_t value = -1;
        if (!textio::ParseInt64(from, to, value) || value < 0)
            fail(from, std::string("atteso ") + kNames[c] + " (un numero intero non negativo), trovato \"" +
                           Token(from, to) + "\"");
        values[c] = static_cast<std::uint64_t>(value);
    }
    if (counts.size() < 2) fail(p, std::string("atteso ") + kNames[counts.size()] + ", trovata la fine della riga");

    OffHeader header;
    header.points = values[0];
    header.faces = values[1];
    header.body = static_cast<std::size_t>(textio::NextLine(lineEnd, end) - base);
    // Every count against the bytes after the counts, before anything is
    // reserved; the last line may end the file without its line end.
    const std::uint64_t room = text.size() - header.body + 1;
    const char* countsLine = counts[0].first;
    // Divides instead of multiplying, because a huge count times 6 could wrap round. With 59 bytes
    // after the counts the room is 60, enough for 10 points.
    if (header.points > room / kLeastPointLine)
        fail(countsLine, "il numero dei punti (" + std::to_string(header.points) +
                             ") è maggiore di quanto il file possa contenere");
    // The subtraction cannot wrap after the check above. With a room of 60 and 8 points, 12 bytes
    // remain, enough for one face.
    if (header.faces > (room - header.points * kLeastPointLine) / kLeastFaceLine)
        fail(countsLine, "il numero delle facce (" + std::to_string(header.faces) +
                             ") è maggiore di quanto il file possa contenere");
    CheckItemCount(file, header.points, "il numero dei punti");
    return header;
}

struct OffSlot {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::size_t records = 0;  // from the count pass
};

// Scans through the piece without cutting out lines first, so it has to test for the line feed of
// a blank line itself.
std::size_t CountRecordLines(std::string_view piece) {
    std::size_t records = 0;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p != end) {
        const char* q = textio::SkipLineBlanks(p, end);
        if (q != end && *q != '\n' && *q != '#') ++records;
        p = textio::NextLine(q, end);
    }
    return records;
}

// Parses pieces against one header. Its methods are const and write only to the slot they are
// given, so several pieces can be parsed through one object at once.
class OffBody {
public:
    OffBody(const OffHeader& header, const char* base, const Shift& shift)
        : m_header(header), m_base(base), m_shift(shift) {}

    // `record` is the number, from 0, of the piece's first record in the body. With 8 points and 6
    // faces, a piece starting at record 6 gives two points and then faces.
    std::optional<LineFault> Parse(OffSlot& slot, std::string_view piece, std::uint64_t record) const {
        slot.points.clear();
        slot.triangles.clear();
        const char* p = piece.data();
        const char* const end = p + piece.size();
        const std::uint64_t total = m_header.points + m_header.faces;
        // Lines after the last promised record are left unread, whatever they hold.
        while (p != end && record < total) {
            const char* lineEnd = LineEnd(p, end);
            if (IsRecordLine(p, lineEnd)) {
                auto fault = record < m_header.points ? ParsePoint(slot, p, lineEnd) : ParseFace(slot, p, lineEnd);
                if (fault) return fault;
                ++record;
            }
            p = lineEnd == end ? end : lineEnd + 1;
        }
        return std::nullopt;
    }

private:
    LineFault At(const char* where, std::string what) const {
        return LineFault{static_cast<std::size_t>(where - m_base), std::move(what)};
    }

    // Tries the plain coordinate scan first and falls back to the general one. `p` moves on only
    // when a token is taken, so the fallback starts from the same place.
    std::optional<LineFault> ParsePoint(OffSlot& slot, const char* p, const char* lineEnd) const {
        ModelPoint point;
        float* fields[3] = {&point.x, &point.y, &point.z};
        for (int axis = 0; axis < 3; ++axis) {
            double value;
            const char* q = textio::SkipLineBlanks(p, lineEnd);
            const char* end = nullptr;
            // The scan may stop inside a token, as after the digits of "1.5abc", so its result
            // counts only when the token ends there too. `end` is looked at only after a
            // successful scan.
            const bool quick = ParsePlainCoordinate(q, lineEnd, value, end) && (end == lineEnd || EndsToken(*end));
            const char *first = q, *last = q;
            if (quick) {
                p = last = end;
            } else {
                if (!NextToken(p, lineEnd, first, last))
                    return At(p, "atteso " + std::string(CoordinateName(axis)) + ", trovata la fine della riga");
                // Sends unreadable text to the same refusal as a value that is not finite, so one
                // message serves both.
                if (!ParseCoordinateText(first, last, value)) value = std::numeric_limits<double>::quiet_NaN();
            }
            if (!StoreCoordinate(value, m_shift[static_cast<std::size_t>(axis)], *fields[axis]))
                return At(first, "atteso " + std::string(CoordinateName(axis)) + " (un numero finito), trovato \"" +
                                     Token(first, last) + "\"");
        }
        // Whatever follows (a normal, a colour, texture coordinates) is not kept.
        slot.points.push_back(point);
        return std::nullopt;
    }

    // Reads a corner count and that many indices, adding n - 2 triangles to the slot. On a fault
    // the slot may already hold some triangles of the face.
    std::optional<LineFault> ParseFace(OffSlot& slot, const char* p, const char* lineEnd) const {
        const char* const line = p;
        const char *first = p, *last = p;
        std::int64_t n = -1;
        // The quick path yields no negative number, so only the general path tests for one.
        if (!QuickInteger(p, lineEnd, n) &&
            (!NextToken(p, lineEnd, first, last) || !textio::ParseInt64(first, last, n) || n < 0))
            return At(first, "atteso il numero dei vertici della faccia (un numero intero non negativo), trovato \"" +
                                 Token(first, last) + "\"");
        if (n < 3) return At(line, FewCornersText(n));
        // The header's count can serve as the limit even when the points lie in other pieces,
        // because the points come before the faces in the record order.
        const auto points = static_cast<std::int64_t>(m_header.points);
        // Fanned as the indices come: (first, previous, this one).
        std::int32_t firstVertex = 0, previous = 0;
        // `n` only bounds the loop and reserves nothing: a count far beyond the line's tokens ends
        // at the first missing index.
        for (std::int64_t j = 0; j < n; ++j) {
            std::int64_t index = -1;
            if (!QuickInteger(p, lineEnd, index)) {
                if (!NextToken(p, lineEnd, first, last))
                    return At(p, "atteso un indice di punto, trovata la fine della riga");
                if (!textio::ParseInt64(first, last, index))
                    return At(first,
                              "atteso un indice di punto (un numero intero), trovato \"" + Token(first, last) + "\"");
            }
            if (index < 0 || index >= points) {
                return At(line, points == 0 ? "una faccia in un file senza punti"
                                            : "atteso un indice di punto compreso tra 0 e " +
                                                  std::to_string(points - 1) + ", trovato " + std::to_string(index));
            }
            const auto vertex = static_cast<std::int32_t>(index);
            // A face "4 0 1 2 3" gives (0, 1, 2) at j = 2 and (0, 2, 3) at j = 3.
            if (j == 0) firstVertex = vertex;
            else if (j >= 2) slot.triangles.push_back({firstVertex, previous, vertex});
            previous = vertex;
        }
        // A colour may follow: not kept.
        return std::nullopt;
    }

    // Held by reference, so the header must outlive this object; in ReadOff both are locals and
    // the header is declared first.
    const OffHeader& m_header;
    const char* m_base;
    Shift m_shift;
};

}  // namespace

ExchangeMesh ReadOff(std::string_view text, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes, const Shift& shift) {
    // Text may come with a byte order mark, and with CR alone ending its lines.
    if (text.substr(0, 3) == textio::kByteOrderMark) text.remove_prefix(3);
    // Done before the header is read, so that the offset of the body belongs to the converted
    // text. The nested call finds LF line ends and goes straight on.
    if (textio::LineEndOf(text) == '\r')
        return ReadOff(textio::WithLfLineEnds(text), fileName, progress, roundBytes, shift);
    const OffHeader header = ReadHeader(text, fileName);
    const OffBody body(header, text.data(), shift);
    ExchangeMesh mesh;
    // The counts were held against the file's size: room for what they promise is no risk.
    mesh.points.reserve(static_cast<std::size_t>(header.points));
    // Enough when the faces are triangles; larger polygons give more, and the vector then grows.
    mesh.triangles.reserve(static_cast<std::size_t>(header.faces));
    std::uint64_t done = 0;  // records taken
    if (progress) progress->Range(RoundsOf(text.size() - header.body, roundBytes));
    textio::ReadInRounds<OffSlot>(
        text, header.body, fileName, [&](std::size_t offset) { return textio::LineStartFrom(text, offset); },
        [](OffSlot& slot, std::string_view piece) { return slot.records = CountRecordLines(piece); },
        [&](OffSlot& slot, std::string_view piece, std::size_t earlier) {
            // `done` covers earlier rounds and `earlier` the pieces before this one in the round,
            // which together number the piece's first record.
            return body.Parse(slot, piece, done + earlier);
        },
        [&](OffSlot& slot) {
            mesh.points.insert(mesh.points.end(), slot.points.begin(), slot.points.end());
            mesh.triangles.insert(mesh.triangles.end(), slot.triangles.begin(), slot.triangles.end());
            // Checked as triangles come in, because the face count in the header does not tell how
            // many the polygons will give.
            CheckItemCount(fileName, mesh.triangles.size(), "il numero dei triangoli");
            // Adds the counted lines, not the parsed ones, so surplus lines can take the total
            // past the promised number. The test after the loop therefore asks only for too few.
            done += slot.records;
        },
        progress, roundBytes);
    if (done < header.points + header.faces) {
        const bool point = done < header.points;
        // Numbers the missing item from 1: with 8 points and 6 faces, a total of 10 means that
        // face 10 - 8 + 1 = 3 of 6 is the one not found.
        const std::uint64_t which = point ? done + 1 : done - header.points + 1;
        textio::FailAtOffset(text, fileName, text.size(),
                             (point ? "atteso il punto " : "attesa la faccia ") + std::to_string(which) + " di " +
                                 std::to_string(point ? header.points : header.faces) + ", trovata la fine del file");
    }
    AddBoundsInOrder(mesh.points, mesh.bounds);
    return mesh;
}

void WriteOff(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
              std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift) {
    out.Put("OFF\n");
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put(' ');
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    // The edge count is written as 0 instead of being worked out; ReadOff does not use it.
    out.Put(" 0\n");
    if (progress.points) progress.points->Range(static_cast<std::int64_t>(points.size()));
    if (progress.triangles) progress.triangles->Range(static_cast<std::int64_t>(triangles.size()));
    WritePointLines(out, points, shift, "", progress.points);
    // The lead "3 " is the corner count each face line starts with, and the indices stay 0-based
    // as stored.
    WriteTriangleLines(out, triangles, "3 ", 0, progress.triangles);
}

}  // namespace pavio
