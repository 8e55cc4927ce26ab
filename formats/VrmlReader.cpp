#include "formats/VrmlReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "formats/StoredCoordinate.h"
#include "parallel/Threads.h"
#include "textio/LineChunks.h"
#include "textio/Numbers.h"
#include "textio/PointList.h"
#include "textio/RecordReader.h"
#include "textio/TextFileError.h"
#include "textio/TextSplit.h"

namespace pavio {
namespace {

using textio::IsBlank;
using textio::TextFileError;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

const char* SkipBlanks(const char* p, const char* end) {
    while (p != end && IsBlank(*p)) ++p;
    return p;
}

// Whether `text` continues at `p` with the lowercase `word`, in any letter case.
bool Follows(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size()) return false;
    for (char w : word)
        if (Lower(*p++) != w) return false;
    return true;
}

// One "%f" conversion at `p` (blanks already skipped). Consumes exactly the
// characters formatted input consumes, which may be more than the number it
// converts ("1e+" gives 1 and takes all three); returns nullptr where the
// conversion fails.
const char* ScanFloat(const char* p, const char* end, float& value) {
    const char* const start = p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        if (++p == end) return nullptr;
    }
    if (p == end) return nullptr;
    if (Lower(*p) == 'n') {
        if (!Follows(p, end, "nan")) return nullptr;
        value = negative ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
        return p + 3;
    }
    if (Lower(*p) == 'i') {
        if (!Follows(p, end, "inf")) return nullptr;
        p += 3;
        if (p != end && Lower(*p) == 'i') {
            if (!Follows(p, end, "inity")) return nullptr;
            p += 5;
        }
        value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return p;
    }
    const char* const digits = p;
    bool gotDigit = false, gotDot = false, gotExponent = false, hex = false;
    char exponentChar = 'e';
    if (*p == '0') {
        ++p;
        if (p != end && Lower(*p) == 'x') {
            hex = true;
            exponentChar = 'p';
            ++p;
        } else {
            gotDigit = true;
        }
    }
    for (; p != end; ++p) {
        const char c = *p;
        if (IsDigit(c) || (hex && !gotExponent && IsHexDigit(c))) {
            gotDigit = true;
        } else if (gotExponent && Lower(p[-1]) == exponentChar && (c == '+' || c == '-')) {
        } else if (gotDigit && !gotExponent && Lower(c) == exponentChar) {
            gotExponent = gotDot = true;
        } else if (!gotDot && c == '.') {
            gotDot = true;
        } else {
            break;
        }
    }
    if (p == digits || (hex && p == digits + 2)) return nullptr;
    if (hex) {
        value = textio::CLocaleStrtof(start, p);
        return p;
    }
    const char* plainEnd = nullptr;
    if (textio::ParsePlainDecimal(digits, p, value, plainEnd) && plainEnd == p) {
        if (negative) value = -value;
        return p;
    }
    // from_chars takes a minus but not a plus; it converts the longest number the characters begin with.
    const char* from = *start == '+' ? start + 1 : start;
    const std::errc ec = std::from_chars(from, p, value).ec;
    if (ec == std::errc::invalid_argument) return nullptr;  // no digits: "." or "-."
    if (ec == std::errc::result_out_of_range) value = textio::CLocaleStrtof(start, p);
    return p;
}

// One "%ld" conversion at `p` (blanks already skipped); saturates like strtol.
const char* ScanInt(const char* p, const char* end, std::int64_t& value) {
    const char* const start = p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* const digits = p;
    std::uint64_t magnitude = 0;
    while (p != end && IsDigit(*p)) magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p++ - '0');
    if (p == digits) return nullptr;
    if (p - digits <= 18) {  // cannot overflow
        value = *start == '-' ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return p;
    }
    const char* from = *start == '+' ? start + 1 : start;
    if (std::from_chars(from, p, value).ec == std::errc::result_out_of_range)
        value = *start == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return p;
}

std::string_view TrimSpaces(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

// Whole-line comparison after lowercasing; `keyword` is lowercase.
bool IsKeyword(std::string_view trimmed, std::string_view keyword) {
    return trimmed.size() == keyword.size() && Follows(trimmed.data(), trimmed.data() + trimmed.size(), keyword);
}

// Text lines as the file holds them; the line end is not part of a line.
// Lists are handed out about `round` bytes of whole lines at a time, for
// threads to read side by side.
class LineReader {
public:
    LineReader(std::string_view text, std::size_t round)
        : m_pos(text.data()), m_end(text.data() + text.size()), m_round(round), m_eol(textio::LineEndOf(text)) {}

    // The next line; false at the end of the text.
    bool Next(std::string_view& line) {
        if (m_pos == m_end) return false;
        const char* nl = static_cast<const char*>(std::memchr(m_pos, m_eol, static_cast<std::size_t>(m_end - m_pos)));
        const char* lineEnd = nl ? nl : m_end;  // the last line may have no line end
        line = std::string_view(m_pos, static_cast<std::size_t>(lineEnd - m_pos));
        if (nl && m_eol == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_pos = nl ? nl + 1 : m_end;
        ++m_number;
        return true;
    }
    // The complete lines at the front, about `round` bytes of them (at least
    // one line when one is complete).
    std::string_view Buffered() const {
        const std::size_t size = static_cast<std::size_t>(m_end - m_pos);
        if (size == 0) return {};
        const std::size_t limit = std::min(size, m_round);
        const void* last = memrchr(m_pos, m_eol, limit);
        if (!last && limit < size) last = std::memchr(m_pos + limit, m_eol, size - limit);
        if (!last) return {};
        return std::string_view(m_pos, static_cast<std::size_t>(static_cast<const char*>(last) - m_pos) + 1);
    }
    // Moves past `bytes` of buffered text holding `lines` lines.
    void Consume(std::size_t bytes, std::size_t lines) {
        m_pos += bytes;
        m_number += lines;
    }
    std::size_t number() const { return m_number; }
    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_pos); }
    char eol() const { return m_eol; }

private:
    const char* m_pos;
    const char* m_end;
    std::size_t m_round;
    char m_eol;
    std::size_t m_number = 0;
};

// One line of a range of whole lines ending in `eol`, without its line end; advances `p`.
std::string_view TakeLine(const char*& p, const char* end, char eol) {
    const char* nl = static_cast<const char*>(std::memchr(p, eol, static_cast<std::size_t>(end - p)));
    std::string_view line(p, static_cast<std::size_t>(nl - p));
    if (eol == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    p = nl + 1;
    return line;
}

class Reader {
public:
    // `singleLineKeywords`: in a version 2 file "point [" and "coordIndex ["
    // also open their lists, as Pavio's own files write them.
    Reader(LineReader& lines, const std::string& fileName, bool singleLineKeywords, const Shift& shift)
        : m_lines(lines), m_file(fileName), m_singleLineKeywords(singleLineKeywords), m_shift(shift) {}

    bool UsedSingleLineKeywords() const { return m_singlePoint || m_singleIndex; }

    // After a read that used a single-line keyword: whether the lines read
    // and the rest of the file hold a keyword line of the version 2 layout that
    // the keyword-plus-skipped-line rules would have used instead.
    bool OtherLayoutFollows() {
        if (m_laterLayoutSeen) return true;
        if (m_singlePoint) return AnyLineLeft("point");
        return m_singleIndex && AnyLineLeft("coordindex");
    }

    VrmlModel Read() {
        VrmlModel model;
        model.version = ReadHeader();
        FindPointList(model.version);
        ReadPoints(model);
        FindIndexList(model.version);
        ReadFaces(model);
        model.points.shrink_to_fit();
        model.triangles.shrink_to_fit();
        return model;
    }

private:
    int ReadHeader() {
        std::string_view line;
        const bool any = NextLine(line);
        if (any && line.size() >= 10) {
            const std::string_view head = line.substr(0, 10);
            if (IsKeyword(head, "#vrml v1.0")) return 1;
            if (IsKeyword(head, "#vrml v2.0")) return 2;
        }
        throw TextFileError("Errore!! Il file " + m_file +
                            " non è un file VRML 1.0 o 2.0: la prima riga non inizia con \"#VRML V1.0\" né con "
                            "\"#VRML V2.0\"" +
                            (!any           ? std::string(": il file è vuoto")
                             : line.empty() ? std::string(", trovata una riga vuota")
                                            : ", trovato \"" + textio::Shown(line) + "\"" + textio::BomNote(line)));
    }

    // The next line trimmed; the file may not end here.
    std::string_view Next(const char* missing) {
        std::string_view line;
        if (!NextLine(line))
            throw TextFileError("Errore!! Il file " + m_file + " è terminato alla riga " +
                                std::to_string(m_lines.number()) + ", prima " + missing);
        return TrimSpaces(line);
    }

    bool NextLine(std::string_view& line) { return m_lines.Next(line); }

    // A "point" line after a "point [" list: the keyword-plus-skipped-line rules would read from there.
    void NoteLaterPointKeyword(std::string_view line) {
        if (m_singlePoint && IsKeyword(line, "point")) m_laterLayoutSeen = true;
    }

    // Whether a line still to be read equals `keyword`, looked for by threads side by side.
    bool AnyLineLeft(std::string_view keyword) {
        for (;;) {
            const std::string_view text = m_lines.Buffered();
            if (text.empty()) {
                std::string_view line;
                if (!NextLine(line)) return false;
                if (IsKeyword(TrimSpaces(line), keyword)) return true;
                continue;
            }
            const std::vector<std::string_view> ranges = textio::SplitText(
                text, parallel::ParallelSlots(text.size(), 1 << 18), textio::Cut::AtLineEnd, m_lines.eol());
            const char eol = m_lines.eol();
            std::vector<char> found(ranges.size(), 0);
            parallel::RunSlots(ranges.size(), [&](std::size_t k) {
                const char* end = ranges[k].data() + ranges[k].size();
                for (const char* p = ranges[k].data(); p != end;)
                    if (IsKeyword(TrimSpaces(TakeLine(p, end, eol)), keyword)) {
                        found[k] = 1;
                        return;
                    }
            });
            m_lines.Consume(text.size(), 0);
            for (char f : found)
                if (f) return true;
        }
    }

    void FindPointList(int version) {
        const char* missing = "dell'inizio della lista dei punti (una riga \"point [\")";
        if (version == 2)
            missing = m_singleLineKeywords ? "dell'inizio della lista dei punti (una riga \"point\" o \"point [\")"
                                           : "dell'inizio della lista dei punti (una riga \"point\")";
        for (;;) {
            const std::string_view line = Next(missing);
            if (IsKeyword(line, "point [")) {
                if (version == 1) return;
                if (m_singleLineKeywords) {
                    m_singlePoint = true;
                    return;
                }
            }
            if (version == 2 && IsKeyword(line, "point")) {
                Next(kPointsEnd);  // the line after the keyword is skipped, whatever it holds
                return;
            }
        }
    }

    void SkipTo(std::string_view keyword, const char* missing) {
        while (!IsKeyword(Next(missing), keyword)) {}
    }

    void FindIndexList(int version) {
        if (version == 1) {
            // An index list before the face set does not count.
            SkipTo("indexedfaceset {", "dell'insieme di facce (una riga \"IndexedFaceSet {\")");
            SkipTo("coordindex [", "dell'inizio della lista degli indici (una riga \"coordIndex [\")");
            return;
        }
        const char* missing = m_singleLineKeywords
                                  ? "dell'inizio della lista degli indici (una riga \"coordIndex\" o \"coordIndex [\")"
                                  : "dell'inizio della lista degli indici (una riga \"coordIndex\")";
        for (;;) {
            const std::string_view line = Next(missing);
            NoteLaterPointKeyword(line);
            if (m_singleLineKeywords && IsKeyword(line, "coordindex [")) {
                m_singleIndex = true;
                return;
            }
            if (IsKeyword(line, "coordindex")) {
                NoteLaterPointKeyword(Next(kFacesEnd));
                return;
            }
        }
    }

    // The lines of a list up to its "]". The buffered text is taken a few
    // megabytes at a time and cut at line ends into slots that threads read
    // side by side, each into its own items; a slot stops at the list's "]"
    // or at its first bad line, and the slots are then joined in file order,
    // so the first bad line or "]" in the file is the one that counts.
    // parse(line, item) reads one trimmed line; explain(lineNumber, line)
    // throws the message for a line that parse refused.
    template <typename Item, typename Parse, typename Explain>
    void ReadList(const char* missingEnd, std::vector<Item>& items, Parse parse, Explain explain) {
        struct Slot {
            const char* begin;
            const char* end;
            std::vector<Item> items;
            std::size_t lines = 0;       // lines looked at, the stopping one included
            const char* stop = nullptr;  // just past the stopping line
            bool closed = false;         // stopped at "]" rather than at a bad line
            std::string_view bad;
        };
        std::vector<Slot> slots;
        for (;;) {
            const std::string_view text = m_lines.Buffered();
            if (text.empty()) {  // no complete line buffered: one line the ordinary way
                const std::string_view line = Next(missingEnd);
                if (line == "]") return;
                Item item;
                if (!parse(line, item)) explain(m_lines.number(), line);
                items.push_back(item);
                continue;
            }
            const std::size_t count = parallel::ParallelSlots(text.size(), std::size_t{1} << 18);
            // The slots keep their buffers from round to round: fresh memory each time costs more than the parsing.
            if (slots.size() < count) slots.resize(count);
            for (Slot& slot : slots) {
                slot.items.clear();
                slot.lines = 0;
                slot.stop = nullptr;
                slot.closed = false;
            }
            const std::vector<std::string_view> ranges =
                textio::SplitText(text, count, textio::Cut::AtLineEnd, m_lines.eol());
            const char eol = m_lines.eol();
            for (std::size_t k = 0; k < count; ++k) {
                slots[k].begin = ranges[k].data();
                slots[k].end = ranges[k].data() + ranges[k].size();
            }
            bool outOfMemory = false;
            parallel::RunSlots(count, [&](std::size_t k) {
                Slot& slot = slots[k];
                try {
                    slot.items.reserve(static_cast<std::size_t>(slot.end - slot.begin) / 16);
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;  // told on this thread, below, as a read without threads would
                    return;
                }
                for (const char* p = slot.begin; p != slot.end;) {
                    const std::string_view line = TrimSpaces(TakeLine(p, slot.end, eol));
                    ++slot.lines;
                    if (line == "]") {
                        slot.closed = true;
                        slot.stop = p;
                        return;
                    }
                    Item item;
                    if (!parse(line, item)) {
                        slot.bad = line;
                        slot.stop = p;
                        return;
                    }
                    if (slot.items.size() == slot.items.capacity()) {
                        try {
                            slot.items.reserve(2 * slot.items.size() + 64);
                        } catch (const std::bad_alloc&) {
                            outOfMemory = true;
                            return;
                        }
                    }
                    slot.items.push_back(item);
                }
            });
            if (outOfMemory) throw std::bad_alloc();
            std::size_t added = 0;
            for (std::size_t k = 0; k < count; ++k) added += slots[k].items.size();
            if (items.size() + added > items.capacity()) {
                // Room for as many more items as the rest of the file would hold at this round's density,
                // so that the list is not copied again and again as it grows.
                const double perByte = static_cast<double>(added) / static_cast<double>(text.size());
                const auto rest = static_cast<std::size_t>(perByte * static_cast<double>(m_lines.remaining()));
                items.reserve(std::max(2 * items.size(), items.size() + added + rest));
            }
            for (std::size_t k = 0; k < count; ++k) {
                Slot& slot = slots[k];
                items.insert(items.end(), slot.items.begin(), slot.items.end());
                if (!slot.stop) {
                    m_lines.Consume(static_cast<std::size_t>(slot.end - slot.begin), slot.lines);
                    continue;
                }
                m_lines.Consume(static_cast<std::size_t>(slot.stop - slot.begin), slot.lines);
                if (slot.closed) return;
                explain(m_lines.number(), slot.bad);
            }
        }
    }

    void ReadPoints(VrmlModel& model) {
        const Shift& shift = m_shift;
        const bool shifted = !IsZeroShift(shift);
        ReadList(
            kPointsEnd, model.points,
            [&shift, shifted](std::string_view line, ModelPoint& point) {
                if (shifted) {
                    double xyz[3];
                    return ScanPointLine(line, xyz) == 3 && StoreCoordinate(xyz[0], shift[0], point.x) &&
                           StoreCoordinate(xyz[1], shift[1], point.y) && StoreCoordinate(xyz[2], shift[2], point.z);
                }
                float xyz[3];
                if (ScanPointLine(line, xyz) < 3) return false;
                point = {xyz[0], xyz[1], xyz[2]};
                return textio::IsFiniteCoordinate(xyz[0]) && textio::IsFiniteCoordinate(xyz[1]) &&
                       textio::IsFiniteCoordinate(xyz[2]);
            },
            [&](std::size_t number, std::string_view line) {
                float xyz[3];
                if (ScanPointLine(line, xyz) < 3) Invalid(number, "attese le tre coordinate di un punto", line);
                Invalid(number, (std::string("attese tre coordinate, ognuna ") + textio::kFiniteCoordinate).c_str(),
                        line);
            });
        // In file order: which of 0 and -0 becomes a bound depends on it.
        for (const ModelPoint& p : model.points) model.bounds.Add(p.x, p.y, p.z);
    }

    void ReadFaces(VrmlModel& model) {
        const auto count = static_cast<std::int64_t>(model.points.size());
        ReadList(
            kFacesEnd, model.triangles,
            [count](std::string_view line, ModelTriangle& triangle) {
                std::int64_t v[4];
                if (ScanFaceLine(line, v) < 3) return false;
                if (v[0] < 0 || v[0] >= count || v[1] < 0 || v[1] >= count || v[2] < 0 || v[2] >= count) return false;
                triangle = {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                            static_cast<std::int32_t>(v[2])};
                return true;
            },
            [&](std::size_t number, std::string_view line) {
                std::int64_t v[4];
                if (ScanFaceLine(line, v) < 3) Invalid(number, "attesi tre indici di punto separati da virgole", line);
                for (int k = 0; k < 3; ++k)
                    if (v[k] < 0 || v[k] >= count)
                        Fail(number, "la faccia usa il punto " + std::to_string(v[k]) + ", ma i punti letti sono " +
                                         std::to_string(count));
            });
    }

    [[noreturn]] void Fail(std::size_t line, const std::string& what) const {
        throw TextFileError("Errore!! Il file " + m_file + " non è valido alla riga " + std::to_string(line) + ": " +
                            what);
    }
    [[noreturn]] void Invalid(std::size_t lineNumber, const char* expected, std::string_view line) const {
        if (line.empty()) Fail(lineNumber, std::string(expected) + ", trovata una riga vuota");
        Fail(lineNumber, std::string(expected) + ", trovato \"" + textio::Shown(line) + "\"");
    }

    static constexpr const char* kPointsEnd = "della fine della lista dei punti (una riga \"]\")";
    static constexpr const char* kFacesEnd = "della fine della lista degli indici (una riga \"]\")";

    LineReader& m_lines;
    const std::string& m_file;
    const bool m_singleLineKeywords;
    const Shift m_shift;
    bool m_singlePoint = false;      // the points came from a "point [" list
    bool m_singleIndex = false;      // the faces came from a "coordIndex [" list
    bool m_laterLayoutSeen = false;  // a "point" line came after the "point [" list
};

}  // namespace

int ScanPointLine(std::string_view line, float (&xyz)[3]) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int k = 0; k < 3; ++k) {
        p = SkipBlanks(p, end);
        p = ScanFloat(p, end, xyz[k]);
        if (!p) return k;
    }
    return 3;
}

int ScanPointLine(std::string_view line, double (&xyz)[3]) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int k = 0; k < 3; ++k) {
        p = SkipBlanks(p, end);
        const char* const start = p;
        float value;
        p = ScanFloat(p, end, value);
        if (!p) return k;
        if (!ParseCoordinateText(start, p, xyz[k])) xyz[k] = value;
    }
    return 3;
}

int ScanFaceLine(std::string_view line, std::int64_t (&indices)[4]) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (p == end || *p != ',') return k;  // no blank may come before a comma
            ++p;
        }
        p = SkipBlanks(p, end);
        p = ScanInt(p, end, indices[k]);
        if (!p) return k;
    }
    return 4;
}

namespace {

// Reads with the single-line keywords, so that Pavio reads its own files; a
// file that the keyword-plus-skipped-line rules read on their own is read by
// those rules alone, exactly as it always was. `open` gives the lines from the
// start of the file each time it is called.
template <typename Open>
VrmlModel ReadEitherLayout(Open open, const std::string& fileName, const Shift& shift) {
    std::optional<VrmlModel> model;
    std::optional<TextFileError> error;
    {
        auto lines = open();
        Reader reader(*lines, fileName, true, shift);
        try {
            model = reader.Read();
        } catch (const TextFileError& e) {
            if (!reader.UsedSingleLineKeywords()) throw;
            error = e;
        }
        if (model && !reader.OtherLayoutFollows()) return std::move(*model);
    }
    auto lines = open();
    try {
        return Reader(*lines, fileName, false, shift).Read();
    } catch (const TextFileError&) {
        // Not a file of that layout after all: what the single-line keywords read, or why they could not.
    }
    if (model) return std::move(*model);
    throw *error;
}

}  // namespace

VrmlModel ReadVrml(std::string_view text, const std::string& fileName, std::size_t roundBytes, const Shift& shift) {
    return ReadEitherLayout([text, roundBytes] { return std::make_unique<LineReader>(text, roundBytes); }, fileName,
                            shift);
}

}  // namespace pavio
