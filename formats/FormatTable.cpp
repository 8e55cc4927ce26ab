/*
 * Holds the constant table of file formats and answers lookups on it by file extension, by
 * document command and by export variant. Each row binds an extension to the handlers that run its
 * commands, the function that reads it and those that write it. The lambdas only adapt differing
 * signatures to one function pointer type, dropping arguments a format has no use for. The help
 * text, the format lists and the import dialog are built by walking the same rows, so row order
 * decides both what users see and which default extension is offered. Nothing here changes after
 * initialisation.
 */
#include "formats/FormatTable.h"

#include <cassert>
#include <cstdint>
#include <vector>

#include "formats/FileCommands.h"
#include "formats/LasFile.h"
#include "formats/ObjFile.h"
#include "formats/OffFile.h"
#include "formats/PcdFile.h"
#include "formats/PlyFile.h"
#include "formats/StlFile.h"
#include "formats/XyzFile.h"
#include "model/CPavio11Doc.h"
#include "textio/BinaryData.h"

namespace pavio {
namespace {

// Its `command` is value-initialised and could equal a real enumerator, so an empty slot is told
// by `run` alone. That is why the searches below test `run` before they compare commands. It has
// static storage, so ExportOf can also return it by reference.
constexpr FormatCommand kNone{};  // no command: its run is nullptr
// Copied into each ByExtension row, so all of them carry the same command. It has no batch step or
// help text of its own; ExchangeImport adds those, since its help is composed from the finished
// table.
constexpr FormatCommand kByExtension{DocumentCommand::ImportExchange,
                                     [](CPavio11Doc& doc) { return doc.OnImportExchange(); }};

// A MeshWriter is a plain function pointer and cannot carry the flag that WritePly takes, so this
// function and the next each fix one value of it and give the two PLY exports distinct writers.
void WritePlyAscii(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
                   std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift) {
    WritePly(out, points, triangles, false, progress, shift);
}
void WritePlyBinary(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
                    std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift) {
    WritePly(out, points, triangles, true, progress, shift);
}

// A binary STL's size fits its count; an ASCII one opens with "solid".
bool StlStart(std::string_view content) {
    // Five characters are enough, and shorter content simply compares unequal. This test comes
    // first because text has no triangle count at byte 80 for the size test to use.
    if (content.substr(0, 5) == "solid") return true;
    // 80 bytes of header and 4 of count. Without this guard the unsigned subtraction below would
    // wrap on a shorter file and the load would read past its end.
    if (content.size() < 84) return false;
    // Each triangle takes 50 bytes: a count of 12 needs 84 + 600 = 684 bytes in all. The product
    // is taken in 64 bits because a large 32-bit count times 50 would overflow. The match is
    // exact, so `content` must span the whole file: a prefix of a binary STL, or one with trailing
    // bytes, gives false.
    return content.size() - 84 == std::uint64_t{textio::Load<std::uint32_t>(content.data() + 80)} * 50;
}

// Content shorter than four bytes gives a shorter substring, hence false, with no length check
// needed.
bool LasStart(std::string_view content) { return content.substr(0, 4) == "LASF"; }

// clang-format off
constexpr FileFormat kFormats[] = {
    {.name = "Documento Pavio", .extension = "pvo", .filterName = "File Pavio", .importBy = FormatImport::Document,
     .import = {DocumentCommand::OpenDocument, AskAndOpenDocument, nullptr,
                "--open", "", "apre un documento di Pavio (.pvo) al posto del modello"},
     .reader = nullptr, .pointCloud = false,
     .exports = {{{DocumentCommand::SaveDocument, AskAndSaveDocument, nullptr,
                   "--save", "", "salva il documento (.pvo)"},
                  kNone}}},
    {.name = "Punti", .extension = "pnt", .filterName = "", .importBy = FormatImport::OwnCommand,
     .import = {DocumentCommand::ImportPoints, [](CPavio11Doc& doc) { return doc.OnImportPoints(); }, nullptr,
                "--import-points", "", "importa un file di punti (.pnt)"},
     .reader = nullptr, .pointCloud = true,
     .exports = {{{DocumentCommand::ExportPoints, [](CPavio11Doc& doc) { return doc.OnExportPoints(); }, nullptr,
                   "--export-points", "", "esporta i punti (.pnt)"},
                  kNone}}},
    {.name = "Modello", .extension = "mdl", .filterName = "", .importBy = FormatImport::OwnCommand,
     .import = {DocumentCommand::ImportModel, [](CPavio11Doc& doc) { return doc.OnImportModel(); }, nullptr,
                "--import-model", "", "importa un file modello (.mdl)"},
     .reader = nullptr, .pointCloud = false,
     .exports = {{{DocumentCommand::ExportModel, [](CPavio11Doc& doc) { return doc.OnExportModel(); }, nullptr,
                   "--export-model", "", "esporta il modello (.mdl)"},
                  kNone}}},
    {.name = "VRML", .extension = "wrl", .filterName = "", .importBy = FormatImport::OwnCommand,
     .import = {DocumentCommand::ImportVrml, [](CPavio11Doc& doc) { return doc.OnImportVrml(); }, nullptr,
                "--import-vrml", "", "importa un file VRML 1.0 o 2.0 (.wrl)"},
     .reader = nullptr, .pointCloud = false,
     .exports = {{{DocumentCommand::ExportVrml, [](CPavio11Doc& doc) { return doc.OnExportVrml(); }, nullptr,
                   "--export-vrml", "", "esporta il modello in VRML 2.0 (.wrl)"},
                  kNone}}},
    {.name = "PLY", .extension = "ply", .filterName = "PLY", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t roundBytes,
                  const Shift& shift) { return ReadPly(content, name, progress, roundBytes, shift); },
     .pointCloud = false,
     .exports = {{{DocumentCommand::ExportPly, [](CPavio11Doc& doc) { return doc.OnExportPly(false); }, WritePlyAscii,
                   "--export-ply", "", "esporta il modello in PLY (testo, o binario little-endian)"},
                  {DocumentCommand::ExportPly, [](CPavio11Doc& doc) { return doc.OnExportPly(true); }, WritePlyBinary,
                   "--export-ply", "--binary", ""}}}},
    {.name = "OBJ", .extension = "obj", .filterName = "Wavefront OBJ", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t roundBytes,
                  const Shift& shift) { return ReadObj(content, name, progress.points, roundBytes, shift); },
     .pointCloud = false,
     .exports = {{{DocumentCommand::ExportObj, [](CPavio11Doc& doc) { return doc.OnExportObj(); }, WriteObj,
                   "--export-obj", "", "esporta il modello in Wavefront OBJ (.obj)"},
                  kNone}}},
    {.name = "STL", .extension = "stl", .filterName = "STL", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t roundBytes,
                  const Shift& shift) { return ReadStl(content, name, progress.triangles, roundBytes, shift); },
     .pointCloud = false,
     .exports = {{{DocumentCommand::ExportStl, [](CPavio11Doc& doc) { return doc.OnExportStl(); }, WriteStl,
                   "--export-stl", "", "esporta il modello in STL binario (.stl)"},
                  kNone}},
     .binaryStart = StlStart},
    {.name = "XYZ", .extension = "xyz", .filterName = "Punti XYZ", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t roundBytes,
                  const Shift& shift) { return ReadXyz(content, name, progress.points, roundBytes, shift); },
     .pointCloud = true,
     .exports = {{kNone, kNone}}},
    {.name = "LAS", .extension = "las", .filterName = "LAS", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t,
                  const Shift& shift) { return ReadLas(content, name, progress.points, shift); },
     .pointCloud = true,
     .exports = {{kNone, kNone}},
     .boundsHint = LasHeaderBounds, .binaryStart = LasStart},
    {.name = "OFF", .extension = "off", .filterName = "OFF", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t roundBytes,
                  const Shift& shift) { return ReadOff(content, name, progress.points, roundBytes, shift); },
     .pointCloud = false,
     .exports = {{{DocumentCommand::ExportOff,
                   [](CPavio11Doc& doc) { return ExportExchange(doc, DocumentCommand::ExportOff); }, WriteOff,
                   "--export-off", "", "esporta il modello in OFF (.off), anche di soli punti"},
                  kNone}}},
    {.name = "PCD", .extension = "pcd", .filterName = "PCD", .importBy = FormatImport::ByExtension,
     .import = kByExtension,
     .reader = [](std::string_view content, const std::string& name, MeshProgress progress, std::size_t roundBytes,
                  const Shift& shift) { return ReadPcd(content, name, progress.points, roundBytes, shift); },
     .pointCloud = true,
     .exports = {{kNone, kNone}}},
};
// clang-format on

// The extension of a file's name in lower case, whatever the locale; empty when it has none.
std::string ExtensionOf(std::string_view fileName) {
    // The last dot counts: "scan.v2.PLY" gives "ply", while "scan." gives an empty string, just as
    // a name without a dot does.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return extension;
}

}  // namespace

// The table has static storage, so this span and the row pointers and references returned below
// stay valid for the whole run and are never owned by the caller.
std::span<const FileFormat> FileFormats() { return kFormats; }

// The first matching row wins, so two rows must not share an extension: the later one could never
// be found by file name.
const FileFormat* FormatOfFile(std::string_view fileName) {
    const std::string extension = ExtensionOf(fileName);
    for (const FileFormat& format : kFormats)
        if (!extension.empty() && format.extension == extension) return &format;
    return nullptr;
}

// A file such as "a.pnt" has a row but is imported by its own command, so it gives nullptr just
// like an unknown extension; callers can't tell the two cases apart from this result.
const FileFormat* ExchangeFormatOf(std::string_view fileName) {
    const FileFormat* format = FormatOfFile(fileName);
    return format && format->importBy == FormatImport::ByExtension ? format : nullptr;
}

const FileFormat& FormatOf(DocumentCommand command) {
    for (const FileFormat& format : kFormats) {
        // ByExtension rows are skipped here because they share one import command: comparing it
        // would always yield the first of them, PLY, whatever the file. Their exports are still
        // searched below.
        if (format.importBy != FormatImport::ByExtension && format.import.command == command) return format;
        for (const FormatCommand& exporter : format.exports)
            if (exporter.run && exporter.command == command) return format;
    }
    // Reached by the shared import command too. With asserts compiled out, the first row is
    // returned only because a reference must refer to something.
    assert(false && "a command that reads or writes no format of the table");
    return kFormats[0];
}

const FormatCommand& ExportOf(DocumentCommand command, std::size_t variant) {
    // `variant` is decremented only on entries whose command matches, thanks to the short-circuit.
    // For ExportPly with variant 1, the first entry matches while `variant` is 1 and lowers it to
    // 0, then the second is returned. OFF with variant 1 finds no second entry and falls through
    // to the assert.
    for (const FormatCommand& exporter : FormatOf(command).exports)
        if (exporter.run && exporter.command == command && variant-- == 0) return exporter;
    assert(false && "no such export");
    return kNone;
}

const FormatCommand& ExchangeImport() {
    // `batchHelp` is only a view, so the string it points into must be static as well and be built
    // before `command`. Both are initialised once, on the first call.
    static const std::string help =
        "importa un file " + ExchangeList(false, " o ") + ", secondo l'estensione\n(" + ExchangeList(true, ", ") + ")";
    static const FormatCommand command{kByExtension.command, kByExtension.run, nullptr, "--import", "", help};
    return command;
}

std::string ExchangeList(bool extensions, std::string_view lastSeparator) {
    std::vector<std::string> items;
    for (const FileFormat& format : kFormats)
        if (format.importBy == FormatImport::ByExtension)
            items.push_back(extensions ? "." + std::string(format.extension) : std::string(format.name));
    std::string list;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // With seven items, the second to the sixth are preceded by ", " and the seventh by
        // `lastSeparator`. Two items are joined by `lastSeparator` alone, and a single one gets no
        // separator.
        if (k > 0) list += k + 1 == items.size() ? lastSeparator : std::string_view(", ");
        list += items[k];
    }
    return list;
}

std::string UnknownFormatMessage(const std::string& fileName) {
    // The list is taken from the table, so a new ByExtension row appears in the message without a
    // change here.
    return "Errore!! Il file " + fileName + " non è di un formato riconosciuto: si importano i file " +
           ExchangeList(true, " e ");
}

FileDialogOptions DialogOf(const FileFormat& format) {
    // Extensions are stored without the dot, so the "pnt" row gives "pnt" and "*.pnt".
    return {std::string(format.extension), "*." + std::string(format.extension)};
}

FileDialogOptions ExchangeImportDialog() {
    FileDialogOptions dialog;
    std::string patterns;
    std::vector<std::string> types;
    for (const FileFormat& format : kFormats) {
        if (format.importBy != FormatImport::ByExtension) continue;
        const std::string pattern = "*." + std::string(format.extension);
        // Only the first ByExtension row sets this, so moving another row above PLY would change
        // the dialog's default extension.
        if (dialog.defaultExtension.empty()) dialog.defaultExtension = format.extension;
        patterns += (patterns.empty() ? "" : " ") + pattern;
        // Kept apart until the loop ends, because the combined filter has to precede the single
        // ones and its pattern is complete only after the last row.
        types.push_back(std::string(format.filterName) + " (" + pattern + ")");
    }
    // Patterns are separated by spaces inside one pair of parentheses: "(*.ply *.obj *.stl" and so
    // on.
    dialog.filters.push_back("Formati di scambio (" + patterns + ")");
    dialog.filters.insert(dialog.filters.end(), types.begin(), types.end());
    // This entry lets any file be picked, so the chosen name may have an extension for which
    // ExchangeFormatOf returns nullptr.
    dialog.filters.push_back("Tutti i file (*)");
    return dialog;
}

}  // namespace pavio
