// Every file format Pavio reads and writes, one row each: the extension that
// names it, the document commands that import and export it, what the file
// dialogs list for it, its reader and writers, and pavio-batch's options for
// it. The menu, the drop and the command line of pavio and pavio-batch all
// go by this table: a new format is one row here and its reader's and
// writer's files.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "formats/MeshProgress.h"
#include "formats/StoredCoordinate.h"
#include "model/CommandRules.h"
#include "model/UserInterface.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

class CPavio11Doc;

// A document command as a table holds it; true when it did its work.
using FileHandler = bool (*)(CPavio11Doc&);

// The readers and writers of the exchange formats, all of one shape. A reader
// reports to what it is given (a point cloud to `progress.points` only),
// reads text in rounds of about `roundBytes`, with the same result in any,
// and stores the coordinates less `shift`; a writer adds `shift` back.
using MeshReader = ExchangeMesh (*)(std::string_view content, const std::string& fileName, MeshProgress progress,
                                    std::size_t roundBytes, const Shift& shift);
using MeshWriter = void (*)(textio::AtomicTextWriter& out, std::span<const ModelPoint> points,
                            std::span<const ModelTriangle> triangles, MeshProgress progress, const Shift& shift);
// The bounds a file's header gives for its points, read before the points:
// the shift can then be taken off in the one reading.
using BoundsHint = std::optional<CoordinateBounds> (*)(std::string_view content);

enum class FormatImport {
    OwnCommand,   // a command and a dialog of its own: Pavio's point, model and VRML files
    ByExtension,  // the one import of the exchange formats, which goes by the file's extension
    Document,     // not imported but opened as the document itself, and saved: Pavio's ".pvo"
};

// A command that imports or exports files of a format, and its pavio-batch step.
struct FormatCommand {
    DocumentCommand command;            // whose enabling rule it obeys
    FileHandler run;                    // nullptr: no such command
    MeshWriter writer = nullptr;        // an exchange format's export: ExportExchange writes with it
    std::string_view batchOption = {};  // the step, "--export-obj"; empty for none of its own
    std::string_view batchFlag = {};    // an option after the step's file that picks this command: "--binary"
    std::string_view batchHelp = {};    // what pavio-batch --help says of the step; '\n' continues it on a line below
};

struct FileFormat {
    std::string_view name;        // in lists of formats: "PLY"
    std::string_view extension;   // lower case, without the dot; also the dialogs' default extension
    std::string_view filterName;  // its type in the exchange import's dialog: "Wavefront OBJ (*.obj)"
    FormatImport importBy;
    FormatCommand import;                  // ByExtension rows name the shared import, whose step is ExchangeImport();
                                           // the Document row its Open
    MeshReader reader;                     // ByExtension rows
    bool pointCloud;                       // points only: read under the PointsLoad waiting dialog, else ModelLoad
    std::array<FormatCommand, 2> exports;  // the unused ones without run
    BoundsHint boundsHint = nullptr;       // formats whose header holds the bounds
    // Files that may open with other than a line of text: whether their first
    // bytes (and size) are the format's, before the whole file is mapped in.
    bool (*binaryStart)(std::string_view content) = nullptr;
};

// Every row, Pavio's own files first, the document before them.
std::span<const FileFormat> FileFormats();

// The row of a file's extension, in any letter case; nullptr for any other.
const FileFormat* FormatOfFile(std::string_view fileName);
// The same among the formats imported by their extension.
const FileFormat* ExchangeFormatOf(std::string_view fileName);
// The row whose import or export `command` is (not the shared exchange import's).
const FileFormat& FormatOf(DocumentCommand command);
// The `variant`-th export of `command` in its row: PLY's 0 is ASCII, 1 binary.
const FormatCommand& ExportOf(DocumentCommand command, std::size_t variant = 0);

// The import of every format that goes by its extension, and its pavio-batch step.
const FormatCommand& ExchangeImport();

// The names or the extensions (".ply") of the formats imported by their
// extension, in a list whose last two items `lastSeparator` joins: "PLY, OBJ, STL, XYZ o LAS".
std::string ExchangeList(bool extensions, std::string_view lastSeparator);

// The message for a file whose extension names none of them.
std::string UnknownFormatMessage(const std::string& fileName);

// The dialog of a format's own command: its extension, and "*." and the extension listed.
FileDialogOptions DialogOf(const FileFormat& format);
// The exchange import's dialog: every format it reads, one by one and all together.
FileDialogOptions ExchangeImportDialog();

}  // namespace pavio
