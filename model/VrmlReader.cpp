/*
 * Parses the text of an indexed face set, in one forward pass over its lines, into points, their
 * bounds and triangles. ReadVrml runs a Reader, which takes the version from the first line, skips
 * to the point list, reads it up to its closing bracket line, and then does the same for the index
 * list. The order matters because face indices are checked against the points already read. What
 * follows the index list is not looked at. A line that does not fit throws a FileFormatError, so
 * no partial model is returned.
 */
#include "model/VrmlReader.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "model/TextIO.h"

namespace pavio {
namespace {

// Changes only A to Z, whatever the locale, so bytes of accented letters pass through as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

const char* SkipBlanks(const char* p, const char* end) {
    while (p != end && IsBlank(*p)) ++p;
    return p;
}

// Whether `text` continues at `p` with the lowercase `word`, in any letter case.
bool Follows(const char* p, const char* end, std::string_view word) {
    // The length is checked first, so the loop below cannot run past `end`.
    if (static_cast<std::size_t>(end - p) < word.size()) return false;
    for (char w : word)
        if (Lower(*p++) != w) return false;
    return true;
}

// The C runtime's own conversion, for the rare forms from_chars does not take
// (hexadecimal, out of range); in the C locale whatever the user's locale is.
float CLocaleStrtof(const char* begin, const char* end) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // The characters lie inside a larger text with no terminating null, so they are copied into a
    // string that has one.
    const std::string text(begin, end);
    return strtof_l(text.c_str(), nullptr, cLocale);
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
    // Takes "inf" or "infinity" in any letter case. Once an "i" follows "inf" the long word must
    // be complete, so "infi" fails.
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
    // Marks the place after the sign, so the test below can tell whether anything was consumed at
    // all.
    const char* const digits = p;
    bool gotDigit = false, gotDot = false, gotExponent = false, hex = false;
    char exponentChar = 'e';
    if (*p == '0') {
        ++p;
        // "0x" alone leaves gotDigit false, so no exponent can follow until a hexadecimal digit
        // has been seen.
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
            // Setting gotDot as well keeps a point out of the exponent, so "1e2.5" stops after
            // "1e2".
            gotExponent = gotDot = true;
        } else if (!gotDot && c == '.') {
            gotDot = true;
        } else {
            break;
        }
    }
    // Nothing consumed, or only "0x", is no number. A lone "." gets past this test and is refused
    // by from_chars below.
    if (p == digits || (hex && p == digits + 2)) return nullptr;
    if (hex) {
        value = CLocaleStrtof(start, p);
        return p;
    }
    // from_chars takes a minus but not a plus; it converts the longest number the characters begin with.
    const char* from = *start == '+' ? start + 1 : start;
    auto [ptr, ec] = std::from_chars(from, p, value);
    if (ec == std::errc::invalid_argument) return nullptr;  // no digits: "." or "-."
    // from_chars leaves `value` unset when the number does not fit a float; "1e99" becomes
    // infinity here.
    if (ec == std::errc::result_out_of_range) value = CLocaleStrtof(start, p);
    (void)ptr;
    // Returns the end of the scanned characters and not from_chars' own end, which for "1e+" would
    // lie before the "e".
    return p;
}

// One "%ld" conversion at `p` (blanks already skipped); saturates like strtol.
const char* ScanInt(const char* p, const char* end, std::int64_t& value) {
    const char* const start = p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* const digits = p;
    while (p != end && IsDigit(*p)) ++p;
    if (p == digits) return nullptr;
    // As in ScanFloat, a plus has to be stepped over for from_chars.
    const char* from = *start == '+' ? start + 1 : start;
    // "99999999999999999999" becomes the largest 64-bit value, which the index check in ReadFaces
    // then refuses.
    if (std::from_chars(from, p, value).ec == std::errc::result_out_of_range)
        value = *start == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return p;
}

// Removes leading spaces only. Tabs and anything at the end of the line stay, and then count in
// the keyword comparison.
std::string_view TrimSpaces(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

// Whole-line comparison after lowercasing; `keyword` is lowercase.
bool IsKeyword(std::string_view trimmed, std::string_view keyword) {
    // Equal sizes make the prefix test a test of the whole line: "Point [" matches "point [", but
    // "point [ 0" does not.
    return trimmed.size() == keyword.size() && Follows(trimmed.data(), trimmed.data() + trimmed.size(), keyword);
}

// Text lines as the file holds them; the line end (LF, or CR LF) is not part of a line.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line) {
        // Text that ends with a line feed has no extra empty line after it.
        if (pos_ >= text_.size()) return false;
        ++number_;
        const char* begin = text_.data() + pos_;
        const void* nl = std::char_traits<char>::find(begin, text_.size() - pos_, '\n');
        // A last line without a line feed is still returned.
        if (!nl) {
            line = text_.substr(pos_);
            pos_ = text_.size();
            return true;
        }
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
        line = text_.substr(pos_, length);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Uses the length measured before a CR was cut off, plus one for the line feed, so the
        // next line starts in the right place.
        pos_ += length + 1;
        return true;
    }
    // The number of the line returned last, counted from 1, as the error messages use it.
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Holds a view of the text and a reference to the file name, so both must outlive it; ReadVrml
// uses it within a single expression.
class Reader {
public:
    Reader(std::string_view text, const std::string& fileName) : lines_(text), file_(fileName) {}

    VrmlModel Read() {
        VrmlModel model;
        model.version = ReadHeader();
        FindPointList(model.version);
        ReadPoints(model);
        FindIndexList(model.version);
        ReadFaces(model);
        // The lists grew item by item with no count known ahead, so spare capacity is given back
        // before the model is returned.
        model.points.shrink_to_fit();
        model.triangles.shrink_to_fit();
        return model;
    }

private:
    int ReadHeader() {
        std::string_view line;
        // Only the first 10 characters are compared, so an encoding name may follow on the same
        // line. A shorter first line is refused.
        if (lines_.Next(line) && line.size() >= 10) {
            const std::string_view head = line.substr(0, 10);
            if (IsKeyword(head, "#vrml v1.0")) return 1;
            if (IsKeyword(head, "#vrml v2.0")) return 2;
        }
        throw FileFormatError("Errore!! Il file " + file_ +
                              " non è un file VRML 1.0 o 2.0: la prima riga non inizia con \"#VRML V1.0\" né con "
                              "\"#VRML V2.0\"");
    }

    // The next line trimmed; the file may not end here.
    std::string_view Next(const char* missing) {
        std::string_view line;
        if (!lines_.Next(line)) throw FileFormatError("Errore!! Il file " + file_ + " è terminato prima " + missing);
        return TrimSpaces(line);
    }

    void FindPointList(int version) {
        const char* missing = version == 1 ? "dell'inizio della lista dei punti (una riga \"point [\")"
                                           : "dell'inizio della lista dei punti (una riga \"point\" o \"point [\")";
        for (;;) {
            const std::string_view line = Next(missing);
            // Only a line that consists of the keyword counts, so a list whose first point stands
            // on the same line is not found here.
            if (IsKeyword(line, "point [")) return;  // version 2 too, so that Pavio reads its own files
            if (version == 2 && IsKeyword(line, "point")) {
                // If the file ends here, the message speaks of the end of the list, since its
                // start was already found.
                Next(kPointsEnd);  // the line after the keyword is skipped, whatever it holds
                return;
            }
        }
    }

    void FindIndexList(int version) {
        if (version == 1) {
            // In version 1 the face set must be found first; a "coordIndex [" line before it is
            // passed over.
            while (!IsKeyword(Next("dell'insieme di facce (una riga \"IndexedFaceSet {\")"), "indexedfaceset {")) {
            }
            while (!IsKeyword(Next("dell'inizio della lista degli indici (una riga \"coordIndex [\")"),
                              "coordindex [")) {
            }
            return;
        }
        for (;;) {
            const std::string_view line =
                Next("dell'inizio della lista degli indici (una riga \"coordIndex\" o \"coordIndex [\")");
            if (IsKeyword(line, "coordindex [")) return;
            if (IsKeyword(line, "coordindex")) {
                Next(kFacesEnd);
                return;
            }
        }
    }

    void ReadPoints(VrmlModel& model) {
        for (;;) {
            const std::string_view line = Next(kPointsEnd);
            // The bracket must be alone on its line apart from leading spaces. A line such as "]
            // }" goes on to the number scan and is reported as invalid.
            if (line == "]") return;
            float xyz[3];
            // Anything after the third number is ignored, so a comma or a comment may end the
            // line.
            if (ScanPointLine(line, xyz) < 3) Invalid("attese le tre coordinate di un punto", line);
            model.points.push_back({xyz[0], xyz[1], xyz[2], 0});
            model.bounds.Add(xyz[0], xyz[1], xyz[2]);
        }
    }

    void ReadFaces(VrmlModel& model) {
        // Taken once, because the point list is complete by now.
        const auto count = static_cast<std::int64_t>(model.points.size());
        for (;;) {
            const std::string_view line = Next(kFacesEnd);
            if (line == "]") return;
            std::int64_t v[4];
            // Three indices are enough: both "0, 1, 2, -1" and "0, 1, 2" give the triangle 0, 1,
            // 2. v[3] may be unset, so it must not be read without looking at the returned count.
            if (ScanFaceLine(line, v) < 3) Invalid("attesi tre indici di punto separati da virgole", line);
            for (int k = 0; k < 3; ++k)
                if (v[k] < 0 || v[k] >= count)
                    Fail("la faccia usa il punto " + std::to_string(v[k]) + ", ma i punti letti sono " +
                         std::to_string(count));
            model.triangles.push_back({static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                                       static_cast<std::int32_t>(v[2])});
        }
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw FileFormatError("Errore!! Il file " + file_ + " non è valido alla riga " +
                              std::to_string(lines_.number()) + ": " + what);
    }
    [[noreturn]] void Invalid(const char* expected, std::string_view line) const {
        // An empty line gets its own wording, as there is nothing to quote.
        if (line.empty()) Fail(std::string(expected) + ", trovata una riga vuota");
        std::string shown(line.substr(0, 40));
        // Marks that the quotation was cut at 40 bytes.
        if (line.size() > 40) shown += "...";
        Fail(std::string(expected) + ", trovato \"" + shown + "\"");
    }

    static constexpr const char* kPointsEnd = "della fine della lista dei punti (una riga \"]\")";
    static constexpr const char* kFacesEnd = "della fine della lista degli indici (una riga \"]\")";

    LineReader lines_;
    const std::string& file_;
};

}  // namespace

// Returns how many coordinates were read before the first failure; those after it are not to be
// used. "1 2" gives 2, and "1, 2, 3" gives 1, because a comma is not a blank.
int ScanPointLine(std::string_view line, float (&xyz)[3]) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int k = 0; k < 3; ++k) {
        p = SkipBlanks(p, end);
        // Numbers need no blank between them: "1.5.2 3" gives 1.5, 0.2 and 3, since a second point
        // ends the first number.
        p = ScanFloat(p, end, xyz[k]);
        if (!p) return k;
    }
    return 3;
}

// Returns how many indices were read. "0, 1, 2, -1" gives 4, while "0, 1 ,2" gives 2 because of
// the blank before the second comma.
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

VrmlModel ReadVrml(std::string_view text, const std::string& fileName) { return Reader(text, fileName).Read(); }

}  // namespace pavio
