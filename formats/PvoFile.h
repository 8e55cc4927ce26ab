// The Pavio document (".pvo"): a versioned text format of our own holding all
// that a document restores, its numbers in the shortest form that reads back
// bit for bit. CPavio11Doc::Serialize (formats/FileCommands.cpp) glues it to the store.
#pragma once

#include <string>
#include <string_view>

#include "formats/MeshProgress.h"
#include "model/CPavio11Doc.h"
#include "model/ModelStore.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

// The first line: the format's name and the version this program writes and reads.
inline constexpr std::string_view kPvoFormatName = "PAVIO-DOCUMENT";
inline constexpr int kPvoVersion = 1;

// What a document file holds: in `model` the fields of the store it restores
// (the points and triangles as a model file lists them, the filtered copy, the
// flags, the bounds, the current file, the tolerance, the global shift; the
// others keep their defaults), and the last report.
struct PvoDocument {
    ModelStore model;
    DocumentReport report;
};

// Writes the document of `store` and `report`; `progress` (nullable) is told
// the points (the filtered copy's too) and the triangles as they are written.
void WritePvo(textio::AtomicTextWriter& out, const ModelStore& store, const DocumentReport& report,
              MeshProgress progress);

// Reads a whole document. Throws textio::TextFileError naming `fileName` and
// the line at fault: another format or version, a missing or misspelt
// section, counts the file cannot hold, coordinates that are not finite
// floats, indices outside the points they index, values no document has.
PvoDocument ReadPvo(std::string_view text, const std::string& fileName, MeshProgress progress);

}  // namespace pavio
