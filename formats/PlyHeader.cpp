/*
 * Builds a PlyHeader from the start of a file in three passes. The first splits each line into
 * words and collects the elements with their properties, up to "end_header". The second finds the
 * first vertex and face elements and turns the property names that matter into indices. The third
 * weighs the declared counts against the bytes left after the header. The later passes depend on
 * what the first one leaves: the offset of the body and the offset of each element's line, which
 * their messages point at.
 */
#include "formats/PlyHeader.h"

#include <cstring>

#include "formats/ExchangeMesh.h"
#include "textio/BinaryData.h"
#include "textio/Numbers.h"

namespace pavio::ply {
namespace {

struct TypeName {
    std::string_view name;
    PlyType type;
};
// Old and sized spellings lead to the same type. The match is exact, case included, and a name
// that is not listed ends the read.
constexpr TypeName kTypeNames[] = {
    {"char", PlyType::Int8},       {"int8", PlyType::Int8},       {"uchar", PlyType::UInt8},
    {"uint8", PlyType::UInt8},     {"short", PlyType::Int16},     {"int16", PlyType::Int16},
    {"ushort", PlyType::UInt16},   {"uint16", PlyType::UInt16},   {"int", PlyType::Int32},
    {"int32", PlyType::Int32},     {"uint", PlyType::UInt32},     {"uint32", PlyType::UInt32},
    {"float", PlyType::Float32},   {"float32", PlyType::Float32}, {"double", PlyType::Float64},
    {"float64", PlyType::Float64},
};

// Cuts blanks from the end only. The test against p comes first, so a line of nothing but blanks
// gives an empty view and lineEnd[-1] is not read before the line.
std::string_view TrimmedLine(const char* p, const char* lineEnd) {
    while (lineEnd != p && textio::IsLineBlank(lineEnd[-1])) --lineEnd;
    return {p, static_cast<std::size_t>(lineEnd - p)};
}

// The subject of the message about a count too large for the file. Names other than the two known
// ones come from the file, so they go through Shown.
std::string CountName(const PlyElement& element) {
    if (element.name == "vertex") return "il numero dei punti";
    if (element.name == "face") return "il numero delle facce";
    return "il numero degli elementi \"" + textio::Shown(element.name) + "\"";
}

}  // namespace

PlyHeader ReadHeader(std::string_view text, const std::string& file) {
    PlyHeader header;
    const char* const base = text.data();
    const char* const end = base + text.size();
    // Takes a pointer into the text and hands on its offset, from which the line is found. The
    // code after a call relies on not being reached: words[1], for instance, is read only once a
    // wrong number of words has thrown.
    auto fail = [&](const char* at, const std::string& what) {
        textio::FailAtOffset(text, file, static_cast<std::size_t>(at - base), what);
    };
    bool formatSeen = false;
    const char* p = base;
    for (bool first = true;; first = false) {
        // Reached when no "end_header" came, and at once for an empty text. Being first, it also
        // leaves memchr at least one byte to search.
        if (p == end) fail(p, "attesa la riga \"end_header\", trovata la fine del file");
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        std::vector<std::string_view> words;
        std::vector<const char*> at;
        // The two vectors run in step: at[i] is where words[i] begins, so a message can point at a
        // single word. The words are views into the text; the names that outlive the loop are
        // copied into strings.
        for (const char* q = textio::SkipLineBlanks(p, lineEnd); q != lineEnd; q = textio::SkipLineBlanks(q, lineEnd)) {
            const char* e = textio::TokenEnd(q, lineEnd);
            words.emplace_back(q, static_cast<std::size_t>(e - q));
            at.push_back(q);
            q = e;
        }
        // One past the line feed, or the end if the last line has none. For "end_header" this is
        // the first byte of the body, which in binary must not lose a byte that looks like a
        // blank.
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
            // The number of words is tested first, since words[2] exists only if there are three.
            // "element vertex -5" parses but is refused by the sign, which makes the cast to
            // unsigned below exact.
            if (words.size() != 3 || !textio::ParseInt64(words[2].data(), words[2].data() + words[2].size(), count) ||
                count < 0)
                fail(p, "attesa la riga \"element NOME NUMERO\" con un numero non negativo");
            header.elements.push_back(
                {std::string(words[1]), static_cast<std::uint64_t>(count), {}, static_cast<std::size_t>(p - base)});
        } else if (words[0] == "property") {
            if (header.elements.empty()) fail(p, "una proprietà prima di ogni elemento");
            // Gives the type named by word w, a different word in each form: "property float x"
            // has it at 1, "property list uchar int vertex_indices" has the count's at 2 and the
            // items' at 3.
            auto typeOf = [&](std::size_t w) {
                for (const TypeName& t : kTypeNames)
                    if (t.name == words[w]) return t.type;
                fail(at[w], "tipo di proprietà sconosciuto \"" + textio::Shown(words[w]) + "\"");
                // Not reached, as fail throws; it gives the lambda a value on its last path.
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
            // A property belongs to the latest element line, and its position in this list is its
            // place in the record.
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

    // Runs after the whole header is read, because an element's properties come after its own
    // line.
    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        const PlyElement& element = header.elements[e];
        const char* line = base + element.headerOffset;
        // A record without properties takes no bytes, so the size check at the end could not bound
        // its count. With a count of zero it does no harm and is accepted.
        if (element.properties.empty() && element.count > 0)
            fail(line, "l'elemento \"" + textio::Shown(element.name) + "\" non ha proprietà");
        if (element.name == "vertex" && header.vertex < 0) {
            header.vertex = static_cast<int>(e);
            for (std::size_t k = 0; k < element.properties.size(); ++k) {
                const PlyProperty& property = element.properties[k];
                const int axis = property.name == "x" ? 0 : property.name == "y" ? 1 : property.name == "z" ? 2 : -1;
                // Other properties are passed over, and of two with the same name the first is
                // kept. With nx, x, y, z the result is xyz = {1, 2, 3}.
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
                // Both spellings are accepted and the first property bearing either is taken; if
                // that one is not a list of integers the read fails without looking further.
                if (property.name != "vertex_indices" && property.name != "vertex_index") continue;
                if (!property.list || !IsInteger(property.type))
                    fail(line, "la proprietà " + property.name + " delle facce non è una lista di interi");
                header.indices = static_cast<int>(k);
                break;
            }
            // Needed even if the count of faces is zero. A file without any face element is
            // accepted, and header.face stays -1.
            if (header.indices < 0) fail(line, "l'elemento face non ha la lista vertex_indices");
        }
    }
    // One byte back from the body is still on the "end_header" line, so the message names that
    // line. The offset cannot go below zero, as the "ply" line was read before.
    if (header.vertex < 0) fail(base + header.body - 1, "manca l'elemento vertex con i punti");

    // Every count against the bytes after the header, before anything is reserved.
    std::uint64_t left = text.size() - header.body;
    for (const PlyElement& element : header.elements) {
        // The least a record can take. In ASCII each property needs a character and a separator:
        // three properties make 6 bytes, as in "0 0 0" and its line end. Two such records fit in
        // 11 bytes, since room is then 12.
        const std::uint64_t record =
            header.format == PlyFormat::Ascii ? 2 * element.properties.size() : element.MinRecordBytes();
        // In ASCII the last record may end the file without its line end.
        const std::uint64_t room = header.format == PlyFormat::Ascii ? left + 1 : left;
        // Divides instead of multiplying, because a huge count times the record size could wrap
        // round and pass. After this test the product below is at most room, so the subtraction
        // cannot wrap either.
        if (record > 0 && element.count > room / record)
            fail(base + element.headerOffset, CountName(element) + " (" + std::to_string(element.count) +
                                                  ") è maggiore di quanto il file possa contenere");
        left = room - std::min(room, element.count * record);
    }
    return header;
}

}  // namespace pavio::ply
