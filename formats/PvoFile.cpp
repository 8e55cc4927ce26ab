/*
 * Saves a whole model with its report as a text of keywords and values, and reads it back.
 * WritePvo and ReadPvo go through the same sections in the same fixed order, through PvoWriter and
 * PvoReader, whose methods pair up in what they write and accept. The reader expects each keyword
 * in its place, so a section added, moved or renamed on one side has to change on the other. The
 * report's figures avoid that double list: the Fields overloads name them once, and either class
 * serves as the visitor.
 */
#include "formats/PvoFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/ModelFile.h"
#include "textio/Numbers.h"
#include "textio/PointList.h"
#include "textio/RecordReader.h"
#include "textio/TextFileError.h"

namespace pavio {
namespace {

// The sections, in the order a document holds them.
constexpr std::string_view kPoints = "POINTS";
constexpr std::string_view kFiltered = "FILTERED";
constexpr std::string_view kUseFiltered = "USE-FILTERED";
constexpr std::string_view kTriangles = "TRIANGLES";
constexpr std::string_view kPointsOnly = "POINTS-ONLY";
constexpr std::string_view kDataLoaded = "DATA-LOADED";
constexpr std::string_view kBoundsMin = "BOUNDS-MIN";
constexpr std::string_view kBoundsMax = "BOUNDS-MAX";
constexpr std::string_view kCentre = "CENTRE";
constexpr std::string_view kScale = "SCALE";
constexpr std::string_view kFileName = "FILE-NAME";
constexpr std::string_view kFilePath = "FILE-PATH";
constexpr std::string_view kTolerance = "TOLERANCE";
constexpr std::string_view kShift = "SHIFT";
constexpr std::string_view kReport = "REPORT";
constexpr std::string_view kEnd = "END";

// The kinds of report, by the index of DocumentReport's alternatives.
constexpr std::string_view kReportKinds[] = {"NONE", "2D", "3D", "HRBF"};
// The writer picks the name by the variant's index and the reader turns the name back into that
// index. A new kind of report needs its name here, a Fields overload and a case in ReportOfKind.
static_assert(std::size(kReportKinds) == std::variant_size_v<DocumentReport>);

// The figures of each report, in the order of the dialog's exchange, by the names a document gives them.
template <typename Visit>
void Fields(Report2D& r, Visit&& visit) {
    // The order of these calls is the order of the lines in the file, for writing and reading
    // alike. Changing a key or its place makes the reader refuse documents saved before the
    // change.
    visit("name", r.name);
    visit("points", r.points);
    visit("eliminated", r.eliminated);
    visit("triangulated", r.triangulated);
    visit("triangles", r.triangles);
    visit("path", r.path);
    visit("filterTime", r.filterTime);
    visit("formatTime", r.formatTime);
    visit("tessTime", r.tessTime);
}

// Shares many keys with the 2D report but in another order, so the two lists cannot be merged
// without changing the format.
template <typename Visit>
void Fields(Report3D& r, Visit&& visit) {
    visit("tetrahedra", r.tetrahedra);
    visit("boundaryTriangles", r.boundaryTriangles);
    visit("name", r.name);
    visit("points", r.points);
    visit("eliminated", r.eliminated);
    visit("triangles", r.triangles);
    visit("path", r.path);
    visit("filterTime", r.filterTime);
    visit("formatTime", r.formatTime);
    visit("tessTime", r.tessTime);
    visit("innerTriangles", r.innerTriangles);
    visit("triangulated", r.triangulated);
}

template <typename Visit>
void Fields(ReportHrbf& r, Visit&& visit) {
    visit("name", r.name);
    visit("points", r.points);
    visit("samples", r.samples);
    visit("path", r.path);
    visit("coefficientTime", r.coefficientTime);
    visit("samplingTime", r.samplingTime);
    visit("tessTime", r.tessTime);
    visit("triangles", r.triangles);
    visit("totalTime", r.totalTime);
}

// The kind NONE has no figures. The empty overload is still needed, because std::visit must
// compile for every alternative.
template <typename Visit>
void Fields(std::monostate&, Visit&&) {}

// ---- writing ----

// The shortest texts that read back to the same float and double, and room enough for them.
constexpr std::size_t kMaxExactFloat = 16;                     // "-1.17549435e-38"
constexpr std::size_t kMaxExactDouble = 32;                    // "-2.2250738585072014e-308"
constexpr std::size_t kMaxPointLine = 3 * kMaxExactFloat + 3;  // three of them, two blanks and the line end

// Without a precision, to_chars gives the shortest text that reads back to the same value,
// whatever the locale. It adds no terminating zero; the returned pointer is the end of the text.
char* FormatExact(float value, char* out) { return std::to_chars(out, out + kMaxExactFloat, value).ptr; }
char* FormatExact(double value, char* out) { return std::to_chars(out, out + kMaxExactDouble, value).ptr; }

// Control bytes and the backslash as \xHH and \\, so that a text is one line of visible bytes.
std::string Escaped(std::string_view text) {
    // The digits are upper case when written; the reader takes either case.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned, since char may be signed: a byte of 0x80 or more, such as part of a UTF-8
        // letter, would then be negative, count as less than 0x20 and be escaped. As it is, such
        // bytes pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps a text that happens to look like an escape: the path C:\x41
        // is written C:\\x41 and does not come back as C:A.
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // The high half of the byte, then the low half: a line feed, 0x0A, becomes \x0A.
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Writes each value on a line that opens with its keyword, apart from the point lists, whose
// keyword stands alone above them. It keeps a reference to the output, which must outlive it. The
// call operators make it a visitor for Fields.
class PvoWriter {
public:
    explicit PvoWriter(textio::AtomicTextWriter& out) : m_out(out) {}

    void Keyword(std::string_view keyword) {
        m_out.Put(keyword);
        m_out.Put('\n');
    }
    void Flag(std::string_view keyword, bool value) {
        m_out.Put(keyword);
        m_out.Put(value ? " 1\n" : " 0\n");
    }
    template <typename T>
    void Numbers(std::string_view keyword, std::span<const T> values) {
        m_out.Put(keyword);
        for (T value : values) {
            // Sized for a double, which leaves enough room for a float too.
            char text[kMaxExactDouble];
            m_out.Put(' ');
            m_out.Put(std::string_view(text, static_cast<std::size_t>(FormatExact(value, text) - text)));
        }
        m_out.Put('\n');
    }
    template <typename T>
    void Number(std::string_view keyword, T value) {
        // Passes the value on in its own type, which decides the digits: a float 0.1 is written
        // 0.1, while the same value widened to double would be 0.10000000149011612.
        Numbers(keyword, std::span<const T>(&value, 1));
    }
    void Int(std::string_view keyword, std::int64_t value) {
        m_out.Put(keyword);
        m_out.Put(' ');
        m_out.PutInt(value);
        m_out.Put('\n');
    }
    void Text(std::string_view keyword, std::string_view text) {
        m_out.Put(keyword);
        // This blank is written even before an empty text, and the reader drops just one, so a
        // text that itself begins with a blank keeps it.
        m_out.Put(' ');
        m_out.Put(Escaped(text));
        m_out.Put('\n');
    }
    // The count and one line per point, as a point file lists them, in the exact form.
    void Points(std::span<const ModelPoint> points, parallel::Progress* progress) {
        // Set anew at each call, so a document's two point lists each run through their own range.
        if (progress) progress->Range(static_cast<std::int64_t>(points.size()));
        m_out.PutInt(static_cast<std::int64_t>(points.size()));
        m_out.Put('\n');
        textio::WriteLines(
            m_out, points.size(), kMaxPointLine,
            [&](std::size_t i, char* p) {
                p = FormatExact(points[i].x, p);
                *p++ = ' ';
                p = FormatExact(points[i].y, p);
                *p++ = ' ';
                p = FormatExact(points[i].z, p);
                *p++ = '\n';
                return p;
            },
            progress);
    }

    // The report's figures: an overload for each kind of field.
    void operator()(std::string_view key, std::string& text) { Text(key, text); }
    // The references are not const because Fields passes the fields the way the reader needs them,
    // to be assigned; here they are only read.
    void operator()(std::string_view key, std::int32_t& value) { Int(key, value); }
    void operator()(std::string_view key, float& value) { Number(key, value); }

private:
    textio::AtomicTextWriter& m_out;
};

// ---- reading ----

class PvoReader {
public:
    PvoReader(std::string_view text, const std::string& fileName) : m_in(text, fileName), m_file(fileName) {}

    // Lends the scanner to the readers of points and triangles, which go on from the current
    // position and leave it after their records.
    textio::NumberScanner& scanner() { return m_in; }

    // The name is checked before the version, so a file of another kind and a document of another
    // version get different messages. Any version but the current one is refused, older or newer.
    void Header() {
        const std::string expected = std::string(kPvoFormatName) + " " + std::to_string(kPvoVersion);
        const std::string what = "\"" + expected + "\", la prima riga di un documento di Pavio";
        const std::string_view name = m_in.Token(what);
        if (name != kPvoFormatName) m_in.Fail(what + ", trovato \"" + textio::Shown(name) + "\"");
        const std::int32_t version = m_in.Int("il numero della versione del formato dopo " + std::string(name));
        if (version != kPvoVersion)
            throw textio::TextFileError("Errore!! Il documento " + m_file + " è nella versione " +
                                        std::to_string(version) +
                                        " del formato dei documenti di Pavio; questa versione di Pavio legge solo la "
                                        "versione " +
                                        std::to_string(kPvoVersion));
    }

    // Takes the next token and demands that it be this keyword. This is what holds a document to
    // the fixed order: a missing, repeated or misplaced section fails here, at the first word that
    // differs.
    void Keyword(std::string_view keyword) {
        const std::string_view token = m_in.Token(std::string(keyword));
        if (token != keyword) m_in.Fail(std::string(keyword) + ", trovato \"" + textio::Shown(token) + "\"");
    }

    bool Flag(std::string_view keyword) {
        Keyword(keyword);
        const std::string what = "0 o 1 dopo " + std::string(keyword);
        const std::string_view token = m_in.Token(what);
        // Compared as text, so "01" or "true" is refused although a number parser might take the
        // first.
        if (token != "0" && token != "1") m_in.Fail(what + ", trovato \"" + textio::Shown(token) + "\"");
        return token == "1";
    }

    // The centre and the scale: any number but NaN (one point's scale is infinite, as is the centre of points
    // beyond half a float's range).
    float CentreValue(const std::string& what) {
        const std::string_view token = m_in.Token(what);
        float value;
        // value has no initial value; the short circuit keeps isnan from looking at it when the
        // parse failed.
        if (!textio::ParseFloat(token.data(), token.data() + token.size(), value) || std::isnan(value))
            m_in.Fail(what + " (un numero), trovato \"" + textio::Shown(token) + "\"");
        return value;
    }

    // The box is finite: its corners are points of the model, or the trackers' start values.
    Vec3f Vector(std::string_view keyword, bool finite) {
        Keyword(keyword);
        Vec3f v{};
        for (int k = 0; k < 3; ++k) {
            const std::string what = Coordinate(keyword, k);
            // The box must be finite while the centre may be infinite, so each axis goes through
            // the check chosen by the caller.
            v[static_cast<std::size_t>(k)] = finite ? FiniteFloat(what) : CentreValue(what);
        }
        return v;
    }

    float FiniteFloat(const std::string& what) {
        const std::string_view token = m_in.Token(what);
        float value;
        if (!textio::ParseFloat(token.data(), token.data() + token.size(), value) || !std::isfinite(value))
            m_in.Fail(what + " (" + textio::kFiniteCoordinate + "), trovato \"" + textio::Shown(token) + "\"");
        return value;
    }

    double FiniteDouble(const std::string& what) {
        const std::string_view token = m_in.Token(what);
        double value;
        if (!textio::ParseDouble(token.data(), token.data() + token.size(), value) || !std::isfinite(value))
            m_in.Fail(what + " (un numero finito), trovato \"" + textio::Shown(token) + "\"");
        return value;
    }

    // The tolerance as the Settings dialog accepts it.
    double Tolerance() {
        Keyword(kTolerance);
        const std::string what = "la tolleranza (TOLERANCE) compresa tra " + FormatDouble(kToleranceMin) + " e " +
                                 FormatDouble(kToleranceMax);
        const std::string_view token = m_in.Token(what);
        double value;
        // Written as negated comparisons because of NaN, which compares false with any bound:
        // value < kToleranceMin would let it through, while this form refuses it. Both bounds are
        // themselves accepted.
        if (!textio::ParseDouble(token.data(), token.data() + token.size(), value) || !(value >= kToleranceMin) ||
            !(value <= kToleranceMax))
            m_in.Fail(what + ", trovato \"" + textio::Shown(token) + "\"");
        return value;
    }

    // The rest of the keyword's line after one blank, its escapes undone.
    std::string Text(std::string_view keyword) {
        Keyword(keyword);
        // Works on the raw text instead of tokens, because a name or a path may contain blanks or
        // be empty.
        const std::string_view text = m_in.text();
        std::size_t pos = m_in.position();
        // One blank only, the one the writer puts after the keyword; further ones belong to the
        // text.
        if (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
        // Stops at the line feed itself, or at the end of the text if there is none, and leaves
        // the next read to go on from there.
        m_in.SetPosition(end);
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            // A control byte in the line was not put there by the writer, which escapes them, so
            // it is refused rather than kept.
            if (byte < 0x20 || byte == 0x7F) BadText(keyword, line);
            if (line[i] != '\\') {
                out += line[i];
                continue;
            }
            // Stays -1 for a backslash that begins neither form: one at the end of the line, one
            // followed by another letter, or \x with fewer than two characters after it.
            int value = -1;
            if (i + 1 < line.size() && line[i + 1] == '\\') {
                value = '\\';
                i += 1;
            } else if (i + 3 < line.size() && line[i + 1] == 'x') {
                const char* digits = line.data() + i + 2;
                // Both characters must be digits: for \x4G the parse stops after the 4 and the
                // value is discarded.
                if (std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) value = -1;
                // With the loop's own step this passes the four characters of the escape. In
                // a\x0Ab the backslash is at 1, i becomes 4 and the next turn reads the b at 5.
                i += 3;
            }
            // Refuses the unknown forms and \x00 together. It also catches \x-5, as from_chars
            // accepts a minus sign and gives -5.
            if (value <= 0) BadText(keyword, line);
            out += static_cast<char>(value);
        }
        return out;
    }

    // The report's figures: an overload for each kind of field.
    void operator()(std::string_view key, std::string& text) { text = Text(key); }
    // The report's whole numbers are counts and times, so a negative one is refused even though it
    // parses.
    void operator()(std::string_view key, std::int32_t& value) {
        Keyword(key);
        value = m_in.Int(std::string(key) + ", un numero intero non negativo");
        if (value < 0)
            m_in.Fail(std::string(key) + ", un numero intero non negativo, trovato " + std::to_string(value));
    }
    void operator()(std::string_view key, float& value) {
        Keyword(key);
        value = FiniteFloat(std::string(key));
    }

    DocumentReport Report() {
        Keyword(kReport);
        const std::string what = "il tipo del resoconto dopo REPORT (NONE, 2D, 3D o HRBF)";
        const std::string_view kind = m_in.Token(what);
        std::size_t index = 0;
        while (index < std::size(kReportKinds) && kReportKinds[index] != kind) ++index;
        // The search ran off the end of the table, so the kind matches none of the names; the
        // comparison is exact, case included.
        if (index == std::size(kReportKinds)) m_in.Fail(what + ", trovato \"" + textio::Shown(kind) + "\"");
        // First an empty report of the right kind, then its figures filled in place. The visitor
        // is passed by reference, so the fields read one after another advance the same scanner.
        DocumentReport report = ReportOfKind(index);
        std::visit([&](auto& figures) { Fields(figures, *this); }, report);
        return report;
    }

    void End() {
        Keyword(kEnd);
        // Something after END means the file is not what the writer produced. The extra token is
        // read only to be shown in the message.
        if (!m_in.AtEnd()) {
            const std::string what = "la fine del documento dopo END";
            m_in.Fail(what + ", trovato \"" + textio::Shown(m_in.Token(what)) + "\"");
        }
    }

private:
    static std::string Coordinate(std::string_view keyword, int axis) {
        static constexpr const char* kAxes[] = {"x", "y", "z"};
        return "la coordinata " + std::string(kAxes[axis]) + " di " + std::string(keyword);
    }

    // Marked noreturn, which holds because Fail throws; Text goes on after its checks on that
    // basis.
    [[noreturn]] void BadText(std::string_view keyword, std::string_view line) const {
        m_in.Fail("dopo " + std::string(keyword) +
                  " un testo di caratteri visibili (\\\\ e \\xHH per gli altri, \\x00 escluso), trovato \"" +
                  textio::Shown(line) + "\"");
    }

    // The cases follow the order of the variant's alternatives and of kReportKinds. The default
    // stands for index 0, NONE; an index beyond the table was refused before the call.
    static DocumentReport ReportOfKind(std::size_t index) {
        switch (index) {
            case 1: return Report2D{};
            case 2: return Report3D{};
            case 3: return ReportHrbf{};
            default: return std::monostate{};
        }
    }

    // The one reading position, shared by every method here and by the functions that get
    // scanner(), so the order of the calls is the order of the file.
    textio::NumberScanner m_in;
    std::string m_file;
};

}  // namespace

void WritePvo(textio::AtomicTextWriter& out, const ModelStore& store, const DocumentReport& report,
              MeshProgress progress) {
    PvoWriter w(out);
    out.Put(kPvoFormatName);
    out.Put(' ');
    out.PutInt(kPvoVersion);
    out.Put('\n');
    w.Keyword(kPoints);
    w.Points(store.points, progress.points);
    w.Keyword(kFiltered);
    w.Points(store.filteredPoints, progress.points);
    // Written ahead of the triangles because the reader needs it there, to know which of the two
    // lists they index.
    w.Flag(kUseFiltered, store.useFiltered);
    w.Keyword(kTriangles);
    // The range is set here, whereas Points sets it for the lists of points.
    if (progress.triangles) progress.triangles->Range(store.triangleCount());
    WriteModelTriangles(out, store.triangles, progress.triangles);
    w.Flag(kPointsOnly, store.pointsOnly);
    w.Flag(kDataLoaded, store.dataLoaded);
    // The type is named because it cannot be deduced from a container that still has to be
    // converted to a span.
    w.Numbers<float>(kBoundsMin, store.bboxMin);
    w.Numbers<float>(kBoundsMax, store.bboxMax);
    w.Numbers<float>(kCentre, store.centre);
    w.Number(kScale, store.scale);
    w.Text(kFileName, store.fileName);
    w.Text(kFilePath, store.filePath);
    w.Number(kTolerance, store.tolerance);
    w.Numbers<double>(kShift, store.shift);
    DocumentReport figures = report;  // the visitor takes its fields as the reader fills them
    out.Put(kReport);
    out.Put(' ');
    // The index of the alternative held picks the name, and the visit below writes the figures of
    // that same alternative.
    out.Put(kReportKinds[figures.index()]);
    out.Put('\n');
    std::visit([&](auto& r) { Fields(r, w); }, figures);
    w.Keyword(kEnd);
}

PvoDocument ReadPvo(std::string_view text, const std::string& fileName, MeshProgress progress) {
    PvoReader r(text, fileName);
    // Filled locally and returned only when END was reached, so a failure halfway throws and the
    // caller gets no half-read model.
    PvoDocument document;
    ModelStore& m = document.model;
    r.Header();
    r.Keyword(kPoints);
    m.points = textio::ReadCountedPoints<ModelPoint>(r.scanner(), progress.points);
    r.Keyword(kFiltered);
    m.filteredPoints = textio::ReadCountedPoints<ModelPoint>(r.scanner(), progress.points);
    // Must be known before the triangles, whose limit is the size of the active list.
    m.useFiltered = r.Flag(kUseFiltered);
    r.Keyword(kTriangles);
    // The triangles index the list they were made of.
    m.triangles =
        ReadModelTriangles(r.scanner(), static_cast<std::int32_t>(m.ActivePoints().size()), progress.triangles);
    m.pointsOnly = r.Flag(kPointsOnly);
    m.dataLoaded = r.Flag(kDataLoaded);
    m.bboxMin = r.Vector(kBoundsMin, true);
    m.bboxMax = r.Vector(kBoundsMax, true);
    // Not held to finite values, unlike the box: the centre of very large coordinates can overflow
    // a float.
    m.centre = r.Vector(kCentre, false);
    r.Keyword(kScale);
    m.scale = r.CentreValue("la scala (SCALE)");
    m.fileName = r.Text(kFileName);
    m.filePath = r.Text(kFilePath);
    m.tolerance = r.Tolerance();
    r.Keyword(kShift);
    // One keyword and then three numbers, read as doubles and each required to be finite.
    for (int k = 0; k < 3; ++k) {
        static constexpr const char* kAxes[] = {"x", "y", "z"};
        m.shift[static_cast<std::size_t>(k)] =
            r.FiniteDouble("la traslazione globale " + std::string(kAxes[k]) + " (SHIFT)");
    }
    document.report = r.Report();
    r.End();
    return document;
}

}  // namespace pavio
