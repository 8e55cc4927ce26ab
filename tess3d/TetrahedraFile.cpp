/*
 * Turns the tetrahedralizer's text into index quadruples that can be used against the dataset
 * without further range checks. The count is read and weighed against the text's length, then the
 * shared record reader calls the codec for every field, both to convert it and to word a refusal.
 * Reading from disk wraps this with a check that the file kept its size meanwhile.
 */
#include "tess3d/TetrahedraFile.h"

#include <filesystem>

#include "textio/InputFile.h"
#include "textio/RecordReader.h"

namespace pavio::tess3d {

// The index is stored before its range is tested, so a refused field may leave its bad value in
// `t`. With 5 points, 0 to 4 pass; with none, every index is refused.
bool TetrahedronCodec::Parse(std::size_t field, const char* first, const char* last, Tetrahedron& t) const {
    return textio::ParseInt32(first, last, t[field]) && t[field] >= 0 && t[field] < pointCount;
}

std::string_view TetrahedronCodec::Expected(std::size_t field) const {
    static constexpr std::string_view kNames[] = {
        "il primo vertice di un tetraedro", "il secondo vertice di un tetraedro", "il terzo vertice di un tetraedro",
        "il quarto vertice di un tetraedro"};
    return kNames[field];
}

// Parses the token again, since a failed Parse does not tell a malformed number from an index out
// of range.
std::string TetrahedronCodec::Refusal(std::size_t field, std::string_view token) const {
    std::int32_t v;
    if (!textio::ParseInt32(token.data(), token.data() + token.size(), v))
        return std::string(Expected(field)) + " (un numero intero), trovato \"" + textio::Shown(token) + "\"";
    const std::string range = pointCount > 0 ? "un indice di punto compreso tra 0 e " + std::to_string(pointCount - 1)
                                             : std::string("nessun indice (il dataset non ha punti)");
    return range + ", trovato " + std::to_string(v);
}

std::vector<Tetrahedron> ParseTetrahedra(std::string_view text, const std::string& fileName, std::int32_t pointCount,
                                         parallel::Progress* reading) {
    textio::NumberScanner in(text, fileName);
    const std::int32_t count = in.Int("il numero dei tetraedri");
    if (count < 0) in.Fail("un numero di tetraedri non negativo, trovato " + std::to_string(count));
    // Checked before the vector is sized, so that an absurd count is refused instead of asking for
    // its memory.
    in.CheckRoom(count, 8, "il numero dei tetraedri");  // "0 0 0 0" and a separator
    std::vector<Tetrahedron> tetrahedra(static_cast<std::size_t>(count));
    textio::ReadRecords(in, std::span<Tetrahedron>(tetrahedra), TetrahedronCodec{pointCount}, reading);
    return tetrahedra;
}

std::optional<std::vector<Tetrahedron>> ReadTetrahedraFile(const std::string& path, std::int32_t pointCount,
                                                           parallel::Progress* reading) {
    textio::InputFile content;
    if (!content.Open(path)) return std::nullopt;
    const std::string name = std::filesystem::path(path).filename().string();
    std::vector<Tetrahedron> tetrahedra;
    try {
        tetrahedra = ParseTetrahedra(content.text(), name, pointCount, reading);
    } catch (const textio::TextFileError&) {
        // In a file that shrank, the syntax fault is only a consequence, so it is dropped for the
        // message below.
        if (content.intact()) throw;
    }
    if (!content.intact()) throw textio::TextFileError(textio::ShrankWhileReadMessage(name));
    return tetrahedra;
}

}  // namespace pavio::tess3d
