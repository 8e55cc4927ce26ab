/*
 * Turns the bytes of a point cloud into an ExchangeMesh of points with bounds and a count of
 * skipped points. The text header is parsed and checked first, and its result (fields, point
 * count, kind of data, start of the body) steers everything after it. ASCII bodies are read in
 * rounds of lines, each counted and then parsed; binary bodies are read straight from the file's
 * bytes, and compressed ones are unpacked into a buffer first. The last two share one parallel
 * loader, which knows their different layouts only through a start and a stride per axis. In all
 * three a record with a NaN coordinate is left out and counted, while another coordinate that
 * can't be stored ends the reading with a fault.
 */
#include "formats/PcdFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "formats/Lzf.h"
#include "formats/StoredCoordinate.h"
#include "parallel/Threads.h"
#include "textio/BinaryData.h"
#include "textio/Numbers.h"

namespace pavio {
namespace {

using textio::LineFault;

enum class PcdData { Ascii, Binary, Compressed };

// One named column of the cloud. The last two members are running sums over the earlier fields:
// with sizes 4 4 4 4 and counts 1 1 1 3, the fourth field has offset 12 and value 3, and the whole
// record takes 24 bytes and 6 values.
struct PcdField {
    std::string name;
    std::uint64_t size = 0;
    char type = 'F';
    std::uint64_t count = 1;
    std::uint64_t offset = 0;  // bytes before it in a record
    std::uint64_t value = 0;   // values before it on an ASCII line
};

// One coordinate's place: the field that holds it, and where it lies in data
// read as the library lays it out.
struct AxisLayout {
    // Points into PcdHeader::fields, so the header must outlive the layout and its vector must not
    // grow meanwhile.
    const PcdField* field = nullptr;
    std::uint64_t start = 0;   // of point 0's value
    // For 100 points of three 4-byte fields, the second field has start 4 and stride 12 in plain
    // records, but start 400 and stride 4 in decompressed data.
    std::uint64_t stride = 0;  // from one point's value to the next
};

struct PcdHeader {
    std::vector<PcdField> fields;
    std::uint64_t points = 0;
    PcdData data = PcdData::Ascii;
    // Offset just past the DATA line, counted from the content without its byte order mark.
    std::size_t body = 0;
    std::uint64_t recordBytes = 0;  // may saturate, for a cloud of no points
    std::uint64_t values = 0;       // on an ASCII line
    // Indices into `fields` of x, y and z, which may stand in any order and among other fields.
    std::array<std::size_t, 3> xyz{};
};

// Sums and products of counts a header may make as large as it likes: held
// at a bound far beyond any file, so every check against the file still holds.
constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
// Both operands are held at 2^62 before the sum, so it reaches 2^63 at most and can't wrap before
// the outer min cuts it back.
std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return std::min(kHuge, std::min(a, kHuge) + std::min(b, kHuge)); }
std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
    // Zero goes first, as the next line divides by b. It also makes no points times a saturated
    // record size exactly 0.
    if (a == 0 || b == 0) return 0;
    // Compared by division, since a * b itself could wrap round to a small number and pass the
    // checks made with it.
    return a > kHuge / b ? kHuge : a * b;
}

bool IsValidSize(char type, std::uint64_t size) {
    if (type == 'F') return size == 4 || size == 8;
    return size == 1 || size == 2 || size == 4 || size == 8;
}

std::string Token(std::string_view token) { return textio::Shown(token); }

// Works in two stages: the loop gathers each line's words under its key, up to DATA, then the
// values are checked together. So the lines before DATA may come in any order, and FIELDS need not
// precede SIZE or COUNT.
PcdHeader ReadHeader(std::string_view content, const std::string& file) {
    const char* const base = content.data();
    const char* const end = base + content.size();
    // Must not return: the code after each call goes on as if the condition held, for instance
    // indexing by a key that was found.
    auto fail = [&](const char* at, const std::string& what) {
        textio::FailAtOffset(content, file, static_cast<std::size_t>(at - base), what);
    };
    // The values index kNames, lineOf and words, so the order here and in kNames must stay the
    // same.
    enum Key { Version, Fields, Size, Type, Count, Width, Height, Viewpoint, Points, Data, KeyCount };
    static constexpr std::string_view kNames[KeyCount] = {"VERSION", "FIELDS", "SIZE",      "TYPE",   "COUNT",
                                                          "WIDTH",   "HEIGHT", "VIEWPOINT", "POINTS", "DATA"};
    // A null entry means the line was not given; otherwise it is the place a fault in that line is
    // reported at.
    std::array<const char*, KeyCount> lineOf{};  // where each was given
    // Views into `content`, not copies; PcdField::name is the one that gets its own string.
    std::array<std::vector<std::string_view>, KeyCount> words;
    const char* p = base;
    for (;;) {
        if (p == end) fail(p, "attesa la riga \"DATA\" dell'intestazione PCD, trovata la fine del file");
        // A last line without a newline ends at the end of the content. "DATA ascii" may be such a
        // line: the body is then empty, which suits a cloud of 0 points.
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        std::vector<std::string_view> line;
        for (const char* q = textio::SkipLineBlanks(p, lineEnd); q != lineEnd; q = textio::SkipLineBlanks(q, lineEnd)) {
            const char* e = textio::TokenEnd(q, lineEnd);
            line.emplace_back(q, static_cast<std::size_t>(e - q));
            q = e;
        }
        const char* next = lineEnd == end ? end : lineEnd + 1;
        // The empty test comes first, because line[0] exists only when the line has a token.
        if (line.empty() || line[0][0] == '#') {
            p = next;
            continue;
        }
        int key = 0;
        while (key < KeyCount && kNames[key] != line[0]) ++key;
        if (key == KeyCount)
            fail(p,
                 "attesa una riga dell'intestazione PCD (VERSION, FIELDS, SIZE, TYPE, COUNT, WIDTH, HEIGHT, "
                 "VIEWPOINT, POINTS, DATA), trovato \"" +
                     Token(line[0]) + "\"");
        if (lineOf[key]) fail(p, "la riga \"" + std::string(kNames[key]) + "\" è ripetuta");
        lineOf[key] = p;
        words[key].assign(line.begin() + 1, line.end());
        // Moved on before the break below, so that after DATA p is already at the first byte of
        // the body.
        p = next;
        // Nothing past this line may be read as header text, since it can be raw binary.
        if (key == Data) break;
    }

    PcdHeader header;
    header.body = static_cast<std::size_t>(p - base);
    // VERSION, COUNT and VIEWPOINT may be missing, and the words of VIEWPOINT are not looked at.
    // DATA needs no test: the loop ends only on it or on a fault.
    for (int key : {Fields, Size, Type, Width, Height, Points})
        if (!lineOf[key]) fail(lineOf[Data], "manca la riga \"" + std::string(kNames[key]) + "\" prima di \"DATA\"");
    // The library writes "0.7"; ".7" is the same number.
    if (lineOf[Version] && (words[Version].size() != 1 || (words[Version][0] != "0.7" && words[Version][0] != ".7")))
        fail(lineOf[Version], "è letta solo la versione PCD 0.7, trovato \"" +
                                  Token(words[Version].empty() ? "" : words[Version][0]) + "\"");

    const std::vector<std::string_view>& names = words[Fields];
    if (names.empty()) fail(lineOf[Fields], "attesi i nomi dei campi dopo \"FIELDS\"");
    // Makes words[key][f] valid for every field index f, as the loop over the fields needs.
    auto perField = [&](int key) {
        const std::size_t got = words[key].size();
        if (got != names.size())
            fail(lineOf[key], "attesi " + std::to_string(names.size()) + " valori dopo \"" + std::string(kNames[key]) +
                                  "\", uno per campo, trovati " + std::to_string(got));
    };
    // `least` is 1 for sizes and counts of a field and 0 for the totals. The sign is tested before
    // the cast, or -1 would become a huge unsigned number.
    auto unsignedWord = [&](int key, std::string_view word, std::uint64_t least, const std::string& what) {
        std::int64_t value = -1;
        if (!textio::ParseInt64(word.data(), word.data() + word.size(), value) || value < 0 ||
            static_cast<std::uint64_t>(value) < least)
            fail(lineOf[key], "atteso " + what + ", trovato \"" + Token(word) + "\"");
        return static_cast<std::uint64_t>(value);
    };
    perField(Size);
    perField(Type);
    // Without a COUNT line each field keeps its default of one value.
    if (lineOf[Count]) perField(Count);
    header.fields.resize(names.size());
    for (std::size_t f = 0; f < names.size(); ++f) {
        PcdField& field = header.fields[f];
        field.name = names[f];
        const std::string_view type = words[Type][f];
        if (type != "F" && type != "I" && type != "U")
            fail(lineOf[Type], "atteso il tipo di un campo (F, I o U), trovato \"" + Token(type) + "\"");
        field.type = type[0];
        field.size = unsignedWord(Size, words[Size][f], 1, "la dimensione di un campo in byte");
        if (!IsValidSize(field.type, field.size))
            fail(lineOf[Size], "il campo \"" + Token(field.name) + "\" di tipo " + std::string(1, field.type) +
                                   " ha dimensione " + std::to_string(field.size) +
                                   ", ma il tipo F vuole 4 o 8 byte, I e U 1, 2, 4 o 8");
        if (lineOf[Count]) field.count = unsignedWord(Count, words[Count][f], 1, "il numero di valori di un campo");
        // Taken before the field's own size is added, so it holds only what precedes the field.
        field.offset = header.recordBytes;
        field.value = header.values;
        // SIZE is small by now but COUNT may be any positive 64-bit number, hence the saturating
        // sum and product.
        header.recordBytes = Add(header.recordBytes, Multiply(field.size, field.count));
        header.values = Add(header.values, field.count);
    }
    // The first field of the name wins if it is repeated. Where an axis has a COUNT above 1, its
    // first value is the coordinate, as offset and value point there.
    for (int axis = 0; axis < 3; ++axis) {
        const std::string_view name = std::string_view("xyz").substr(static_cast<std::size_t>(axis), 1);
        std::size_t f = 0;
        while (f < names.size() && names[f] != name) ++f;
        if (f == names.size()) fail(lineOf[Fields], "manca il campo " + std::string(name) + " dei punti");
        header.xyz[static_cast<std::size_t>(axis)] = f;
    }

    auto single = [&](int key, const std::string& what) {
        if (words[key].size() != 1)
            fail(lineOf[key], "atteso un solo valore dopo \"" + std::string(kNames[key]) + "\", trovati " +
                                  std::to_string(words[key].size()));
        return unsignedWord(key, words[key][0], 0, what + " (un numero intero non negativo)");
    };
    const std::uint64_t width = single(Width, "la larghezza della nuvola");
    const std::uint64_t height = single(Height, "l'altezza della nuvola");
    header.points = single(Points, "il numero dei punti");
    // A saturated product still differs from any count that could pass the size checks, so
    // overflow can't make a false match.
    if (Multiply(width, height) != header.points)
        fail(lineOf[Points], "il numero dei punti (" + std::to_string(header.points) + ") non è WIDTH × HEIGHT (" +
                                 std::to_string(width) + " × " + std::to_string(height) + ")");

    if (words[Data].size() != 1)
        fail(lineOf[Data], "attesa la riga \"DATA ascii\", \"DATA binary\" o \"DATA binary_compressed\"");
    const std::string_view data = words[Data][0];
    if (data == "ascii") header.data = PcdData::Ascii;
    else if (data == "binary") header.data = PcdData::Binary;
    else if (data == "binary_compressed") header.data = PcdData::Compressed;
    else fail(lineOf[Data], "formato dei dati PCD sconosciuto \"" + Token(data) + "\"");

    // The count against the bytes after the header, before anything is
    // reserved (compressed data is checked once its sizes are read).
    const std::uint64_t left = content.size() - header.body;
    // In ASCII each value takes at least one character and one separator, and the last line may
    // lack its newline, hence the + 1. Two points of three values, "1 2 3", newline, "4 5 6", take
    // 11 bytes: 2 * 2 * 3 = 12 is not above 11 + 1, so they pass. In binary this is the bound that
    // keeps ReadBinaryPoints inside the content.
    const bool beyond = header.data == PcdData::Ascii
                            ? Multiply(header.points, Multiply(2, header.values)) > left + 1
                            : header.data == PcdData::Binary && Multiply(header.points, header.recordBytes) > left;
    if (beyond)
        fail(lineOf[Points], "il numero dei punti (" + std::to_string(header.points) +
                                 ") è maggiore di quanto il file possa contenere");
    CheckItemCount(file, header.points, "il numero dei punti");
    return header;
}

// ---- binary ----

double LoadValue(const PcdField& field, const char* at) {
    using textio::Load;
    switch (field.type) {
        case 'F': return field.size == 4 ? static_cast<double>(Load<float>(at)) : Load<double>(at);
        case 'I':
            switch (field.size) {
                // Through int8_t because plain char is signed on some platforms and unsigned on
                // others.
                case 1: return static_cast<std::int8_t>(*at);
                case 2: return Load<std::int16_t>(at);
                case 4: return Load<std::int32_t>(at);
                // A double holds integers exactly up to 2^53; larger ones are rounded here.
                default: return static_cast<double>(Load<std::int64_t>(at));
            }
        default:
            switch (field.size) {
                case 1: return static_cast<unsigned char>(*at);
                case 2: return Load<std::uint16_t>(at);
                case 4: return Load<std::uint32_t>(at);
                default: return static_cast<double>(Load<std::uint64_t>(at));
            }
    }
}

// Points from..to of the records laid out as `axes` say from `base`, each
// coordinate loaded by `load(axis, at)`, into `out` on: those with a NaN
// coordinate left out. Returns how many were kept, or the first fault.
template <typename Load>
std::size_t ReadRange(const char* base, const std::array<AxisLayout, 3>& axes, std::size_t from, std::size_t to,
                      ModelPoint* out, Load load, const Shift& shift, std::optional<std::string>& fault) {
    // `out` moves only when a point is kept, so it never runs ahead of the record being read and
    // stays within the caller's from..to part of the array.
    ModelPoint* const first = out;
    // i counts records of the whole cloud, not of the chunk, so it serves both the address and the
    // number in the fault text, which starts at 0.
    for (std::size_t i = from; i < to; ++i) {
        double values[3];
        for (std::size_t axis = 0; axis < 3; ++axis)
            values[axis] = load(axis, base + axes[axis].start + i * axes[axis].stride);
        // Tested on all three before any is stored: a record of NaN and infinity is skipped, not
        // refused.
        if (std::isnan(values[0]) || std::isnan(values[1]) || std::isnan(values[2])) continue;
        float* fields[3] = {&out->x, &out->y, &out->z};
        for (std::size_t axis = 0; axis < 3; ++axis)
            if (!StoreCoordinate(values[axis], shift[axis], *fields[axis])) {
                fault = std::string("la coordinata ") + "xyz"[axis] + " del punto " + std::to_string(i) +
                        " non è un numero finito a 32 bit";
                return 0;
            }
        ++out;
    }
    return static_cast<std::size_t>(out - first);
}

// The points of `count` records laid out as `axes` say from `base`: those
// with a NaN coordinate left out and counted, in order.
void ReadBinaryPoints(const char* base, const std::array<AxisLayout, 3>& axes, std::size_t count,
                      const std::string& file, const Shift& shift, ExchangeMesh& cloud) {
    std::vector<ModelPoint>& points = cloud.points;
    // Full size up front, so each chunk writes at its own `from` with no lock and no reallocation;
    // the gaps left by skipped records are closed afterwards.
    points.resize(count);
    const std::size_t chunks = parallel::ParallelSlots(count, 1 << 16);
    // One entry per chunk here and in `kept`, so the threads share no written variable.
    std::vector<std::optional<std::string>> faults(chunks);
    std::vector<std::size_t> kept(chunks);
    // Three 32-bit floats, as nearly every cloud has them, without asking each value its type.
    const bool floats = std::all_of(axes.begin(), axes.end(),
                                    [](const AxisLayout& a) { return a.field->type == 'F' && a.field->size == 4; });
    parallel::ForEachChunk(count, chunks, [&](std::size_t chunk, std::size_t from, std::size_t to) {
        ModelPoint* const out = points.data() + from;
        kept[chunk] =
            floats ? ReadRange(
                         base, axes, from, to, out,
                         [](std::size_t, const char* at) { return static_cast<double>(textio::Load<float>(at)); },
                         shift, faults[chunk])
                   : ReadRange(
                         base, axes, from, to, out,
                         [&](std::size_t axis, const char* at) { return LoadValue(*axes[axis].field, at); }, shift,
                         faults[chunk]);
    });
    // Taken in chunk order, and each chunk stops at its first fault, so the lowest faulty record
    // is reported whichever thread ends first.
    for (const auto& fault : faults)
        if (fault) textio::FailBinary(file, *fault);
    // Each chunk's points moved up behind the earlier ones.
    std::size_t total = 0;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        // Must split the range just as ForEachChunk does. With 10 points in 3 chunks the parts
        // start at 0, 3 and 6.
        const std::size_t from = count * chunk / chunks;
        // The parts may overlap, hence memmove. If the first of those chunks kept 2 points, the
        // second one's move from 3 to 2. While nothing has been skipped the points are already in
        // place.
        if (total != from) std::memmove(points.data() + total, points.data() + from, kept[chunk] * sizeof(ModelPoint));
        total += kept[chunk];
    }
    points.resize(total);
    cloud.skippedPoints = count - total;
}

// Each axis strides over a whole record, as the fields of a point lie side by side.
std::array<AxisLayout, 3> RecordLayout(const PcdHeader& header) {
    std::array<AxisLayout, 3> axes;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const PcdField& field = header.fields[header.xyz[axis]];
        axes[axis] = {&field, field.offset, header.recordBytes};
    }
    return axes;
}

// `size` is the size the file states. Too few bytes is the one fault told by the amount written,
// not by a position in the input.
std::string LzfFaultText(const LzfResult& result, std::uint64_t size) {
    const std::string at = " (al byte " + std::to_string(result.at) + " dei dati compressi)";
    switch (result.fault) {
        case LzfFault::Overrun:
            return "i dati compressi LZF danno più dei " + std::to_string(size) + " byte dichiarati" + at;
        case LzfFault::BeforeStart: return "i dati compressi LZF rimandano a prima del loro inizio" + at;
        case LzfFault::CutShort: return "i dati compressi LZF finiscono a metà di una sequenza" + at;
        case LzfFault::FewerBytes:
            return "i dati compressi LZF danno " + std::to_string(result.written) + " byte invece dei " +
                   std::to_string(size) + " dichiarati";
        // The caller asks only when there is a fault; listing it keeps the switch complete over
        // the enum's values used here.
        case LzfFault::None: break;
    }
    return {};
}

// The body is two 32-bit sizes, compressed and decompressed, then the LZF data. Each size is
// checked before the buffer is allocated or the data is touched.
void ReadCompressed(std::string_view content, const std::string& file, const PcdHeader& header, const Shift& shift,
                    ExchangeMesh& cloud) {
    using textio::Load;
    const std::uint64_t left = content.size() - header.body;
    // Comes before the subtractions of 8 below, which would wrap on a shorter body.
    if (left < 8) textio::FailBinary(file, "il file finisce prima delle dimensioni dei dati compressi");
    const char* const sizes = content.data() + header.body;
    const std::uint64_t compressed = Load<std::uint32_t>(sizes);
    const std::uint64_t stated = Load<std::uint32_t>(sizes + 4);
    if (compressed > left - 8)
        textio::FailBinary(file, "la dimensione dei dati compressi (" + std::to_string(compressed) +
                                     " byte) è maggiore di quanto il file possa contenere (" +
                                     std::to_string(left - 8) + " byte dopo l'intestazione)");
    // May be held at 2^62; `stated` is below 2^32, so a saturated product is refused here as a
    // mismatch.
    const std::uint64_t expected = Multiply(header.points, header.recordBytes);
    if (stated != expected)
        textio::FailBinary(file, "la dimensione dei dati decompressi (" + std::to_string(stated) +
                                     " byte) non è quella dei " + std::to_string(header.points) + " punti da " +
                                     std::to_string(header.recordBytes) + " byte");
    // Keeps a few bytes of input from claiming a buffer of gigabytes.
    if (stated > compressed * kLzfMostBytesPerByte)
        textio::FailBinary(file, "la dimensione dei dati decompressi (" + std::to_string(stated) +
                                     " byte) è maggiore di quanto " + std::to_string(compressed) +
                                     " byte compressi LZF possano dare");
    const auto size = static_cast<std::size_t>(stated);
    // new char[] leaves the bytes unset, which spares clearing memory about to be overwritten. A
    // result with fewer bytes than stated is refused before anything is loaded from it. At least
    // one byte is allocated even for no points.
    std::unique_ptr<char[]> data(new char[std::max<std::size_t>(size, 1)]);
    const LzfResult result = LzfDecompress(content.substr(header.body + 8, compressed), data.get(), size);
    if (result.fault != LzfFault::None) textio::FailBinary(file, LzfFaultText(result, stated));
    // Field after field: all the points' values of the first, then the next.
    std::array<AxisLayout, 3> axes;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const PcdField& field = header.fields[header.xyz[axis]];
        // All points' values of the earlier fields come before this one. A field of COUNT 3 keeps
        // a point's three values together, so the stride is size * count. For a cloud with points
        // these products stay within `expected`, which matched a 32-bit size.
        axes[axis] = {&field, header.points * field.offset, field.size * field.count};
    }
    ReadBinaryPoints(data.get(), axes, static_cast<std::size_t>(header.points), file, shift, cloud);
}

// ---- ASCII ----

struct AsciiSlot {
    // Only the points kept, in line order; the skipped ones are just counted.
    std::vector<ModelPoint> points;
    std::uint64_t skipped = 0;
    std::size_t lines = 0;  // from the count pass
};

// Must count the very lines Parse treats as records: those with something other than blanks. A '#'
// line after the header counts too. A difference would shift the record numbers of all later
// pieces.
std::size_t CountDataLines(std::string_view piece) {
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

// Parses pieces of the ASCII body. It is unchanged after construction and the results go to the
// caller's slot, so several pieces can be parsed with one object at once. The header is held by
// reference and must outlive it.
class AsciiData {
public:
    AsciiData(const PcdHeader& header, const char* base, const Shift& shift)
        : m_header(header), m_base(base), m_shift(shift) {
        for (std::size_t axis = 0; axis < 3; ++axis) m_axisValue[axis] = header.fields[header.xyz[axis]].value;
    }

    // `record` is the index of the piece's first data line in the whole cloud. Parsing stops at
    // the stated number of points, so lines beyond it are not examined, even malformed ones.
    std::optional<LineFault> Parse(AsciiSlot& slot, std::string_view piece, std::uint64_t record) const {
        // Emptied here so that a slot filled before can be used again.
        slot.points.clear();
        slot.skipped = 0;
        const char* p = piece.data();
        const char* const end = p + piece.size();
        while (p != end && record < m_header.points) {
            p = textio::SkipLineBlanks(p, end);
            // Blanks at the very end of the piece are no line, just as in CountDataLines.
            if (p == end) break;
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lineEnd) lineEnd = end;
            if (p != lineEnd) {
                if (auto fault = ParseLine(slot, p, lineEnd)) return fault;
                // A skipped NaN point advances it as well: the header's count includes such
                // points.
                ++record;
            }
            p = lineEnd == end ? end : lineEnd + 1;
        }
        return std::nullopt;
    }

private:
    // The offset is from the start of the content, not of the piece, so `where` must point into
    // that content.
    LineFault At(const char* where, std::string what) const {
        return LineFault{static_cast<std::size_t>(where - m_base), std::move(what)};
    }

    // The value `v` of a line, for the message that it is missing.
    std::string Described(std::uint64_t v) const {
        for (std::size_t axis = 0; axis < 3; ++axis)
            if (m_axisValue[axis] == v) return std::string(CoordinateName(static_cast<int>(axis)));
        // Finds the last field starting at or before v. If a field of COUNT 3 starts at value 3, v
        // = 4 is told as its value 2 of 3.
        std::size_t f = 0;
        while (f + 1 < m_header.fields.size() && m_header.fields[f + 1].value <= v) ++f;
        const PcdField& field = m_header.fields[f];
        std::string text = "il campo \"" + textio::Shown(field.name) + "\"";
        if (field.count > 1)
            text += " (valore " + std::to_string(v - field.value + 1) + " di " + std::to_string(field.count) + ")";
        return text;
    }

    static bool ParseValue(const PcdField& field, const char* first, const char* last, double& value) {
        if (field.type == 'F') return ParseCoordinateText(first, last, value);
        std::int64_t v;
        if (!textio::ParseInt64(first, last, v)) return false;
        if (field.size < 8) {
            const std::int64_t span = std::int64_t{1} << (8 * field.size);
            const std::int64_t low = field.type == 'I' ? -span / 2 : 0;
            if (v < low || v >= low + span) return false;
        } else if (field.type == 'U' && v < 0) {
            return false;
        }
        value = static_cast<double>(v);
        return true;
    }

    std::optional<LineFault> ParseLine(AsciiSlot& slot, const char* p, const char* lineEnd) const {
        double values[3] = {};
        std::string_view tokens[3];
        // Every token is stepped over so the line's length is checked, but only the three
        // coordinates are parsed: text in another field is never judged.
        for (std::uint64_t v = 0; v < m_header.values; ++v) {
            p = textio::SkipLineBlanks(p, lineEnd);
            if (p == lineEnd) return At(p, "atteso " + Described(v) + ", trovata la fine della riga");
            const char* first = p;
            p = textio::TokenEnd(p, lineEnd);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (m_axisValue[axis] != v) continue;
                const PcdField& field = m_header.fields[m_header.xyz[axis]];
                // Kept for the second check below, which can refuse a value only after the whole
                // line has been read.
                tokens[axis] = std::string_view(first, static_cast<std::size_t>(p - first));
                if (!ParseValue(field, first, p, values[axis]))
                    return Refused(axis, tokens[axis],
                                   field.type == 'F' ? " (un numero)" : " (un numero intero del suo tipo)");
            }
        }
        const char* rest = textio::SkipLineBlanks(p, lineEnd);
        if (rest != lineEnd)
            return At(rest, "attesa la fine della riga, trovato \"" +
                                textio::Shown(std::string_view(
                                    rest, static_cast<std::size_t>(textio::TokenEnd(rest, lineEnd) - rest))) +
                                "\"");
        // A point with any NaN coordinate is no point: left out, whatever the others hold.
        if (std::isnan(values[0]) || std::isnan(values[1]) || std::isnan(values[2])) {
            ++slot.skipped;
            return std::nullopt;
        }
        ModelPoint point;
        float* fields[3] = {&point.x, &point.y, &point.z};
        for (std::size_t axis = 0; axis < 3; ++axis)
            if (!StoreCoordinate(values[axis], m_shift[axis], *fields[axis]))
                return Refused(axis, tokens[axis], " (un numero finito)");
        slot.points.push_back(point);
        return std::nullopt;
    }

    // `token` must be a view into the content, because its address gives the place of the fault.
    LineFault Refused(std::size_t axis, std::string_view token, const char* expected) const {
        return At(token.data(), "atteso " + std::string(CoordinateName(static_cast<int>(axis))) + expected +
                                    ", trovato \"" + textio::Shown(token) + "\"");
    }

    const PcdHeader& m_header;
    const char* m_base;
    Shift m_shift;
    std::array<std::uint64_t, 3> m_axisValue{};
};

void ReadAscii(std::string_view content, const std::string& file, const PcdHeader& header, ExchangeMesh& cloud,
               parallel::Progress* progress, std::size_t roundBytes, const Shift& shift) {
    // Refers to `header` and to the content's first byte; both stay alive through the rounds
    // below.
    const AsciiData data(header, content.data(), shift);
    cloud.points.reserve(static_cast<std::size_t>(header.points));  // held against the file's size
    // Data lines taken so far, including NaN points and lines beyond the stated count.
    std::uint64_t done = 0;
    std::int64_t told = 0;
    textio::ReadInRounds<AsciiSlot>(
        content, header.body, file, [&](std::size_t offset) { return textio::LineStartFrom(content, offset); },
        [](AsciiSlot& slot, std::string_view piece) { return slot.lines = CountDataLines(piece); },
        [&](AsciiSlot& slot, std::string_view piece, std::size_t earlier) {
            // The lines of former rounds plus those of earlier pieces in this one: the index that
            // tells each piece where the cloud ends.
            return data.Parse(slot, piece, done + earlier);
        },
        [&](AsciiSlot& slot) {
            // Slots are appended one after the other, which keeps the points in file order.
            cloud.points.insert(cloud.points.end(), slot.points.begin(), slot.points.end());
            cloud.skippedPoints += slot.skipped;
            done += slot.lines;
            // Every point taken so far, NaN ones too, as a reading line after line tells them.
            const auto points = static_cast<std::int64_t>(std::min(done, header.points));
            if (progress) progress->AdvanceOver(told, points);
            told = points;
        },
        nullptr, roundBytes);
    // Lines are compared, not points kept, so a cloud with NaN points isn't taken for a cut one.
    // The point named is counted from 1.
    if (done < header.points)
        textio::FailAtOffset(content, file, content.size(),
                             "atteso il punto " + std::to_string(done + 1) + " di " + std::to_string(header.points) +
                                 ", trovata la fine del file");
}

}  // namespace

ExchangeMesh ReadPcd(std::string_view content, const std::string& fileName, parallel::Progress* progress,
                     std::size_t roundBytes, const Shift& shift) {
    // Dropped before anything else, so the header, the body offset and the fault positions all
    // refer to the same view.
    if (content.substr(0, 3) == textio::kByteOrderMark) content.remove_prefix(3);
    const PcdHeader header = ReadHeader(content, fileName);
    ExchangeMesh cloud;
    const auto count = static_cast<std::int64_t>(header.points);
    if (progress) progress->Range(count);
    switch (header.data) {
        case PcdData::Ascii: ReadAscii(content, fileName, header, cloud, progress, roundBytes, shift); break;
        case PcdData::Binary:
            // The header check has shown that all the records fit in the body, so the loader
            // itself tests no bounds.
            ReadBinaryPoints(content.data() + header.body, RecordLayout(header),
                             static_cast<std::size_t>(header.points), fileName, shift, cloud);
            break;
        case PcdData::Compressed: ReadCompressed(content, fileName, header, shift, cloud); break;
    }
    // Binary data is read at once: every point told now. ASCII data told them all already.
    if (progress && header.data != PcdData::Ascii) progress->AdvanceOver(0, count);
    // Done last, over the kept points only: skipped records don't affect the bounds.
    AddBoundsInOrder(cloud.points, cloud.bounds);
    return cloud;
}

// Gives an empty text when nothing was skipped, and has its own wording for one point, as Italian
// needs the singular.
std::string SkippedPointsNote(std::uint64_t skipped) {
    if (skipped == 0) return {};
    if (skipped == 1) return "tralasciato 1 punto senza coordinate (NaN)";
    return "tralasciati " + std::to_string(skipped) + " punti senza coordinate (NaN)";
}

}  // namespace pavio
