// Point files (".pnt") and model files (".mdl"): the count, then one "%f %f %f"
// line per point; a model adds its triangle count and one "%d %d %d" line per
// triangle. Free functions over plain data; the document's handlers glue them
// to the store and the port.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModelStore.h"
#include "model/UserInterface.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio {

// Reads the point count and the points; feeds every point to `bounds` and
// moves `bar` of `dialog` (when given) to i after point i. Throws textio::TextFileError.
std::vector<ModelPoint> ReadPointList(textio::NumberScanner& in, BoundsTracker& bounds, WaitDialog* dialog, int bar);

// How ReadRecords reads a triangle: three point indices, each within the
// `pointCount` points the file holds.
struct TriangleCodec {
    using Record = ModelTriangle;
    static constexpr std::size_t kFields = 3;
    std::int32_t pointCount;

    bool Parse(std::size_t field, const char* first, const char* last, ModelTriangle& t) const;
    std::string_view Expected(std::size_t field) const;
    std::string Refusal(std::size_t field, std::string_view token) const;
};

// Reads the triangle count and the triangles, checking every index against
// `pointCount`. Throws textio::TextFileError.
std::vector<ModelTriangle> ReadTriangleList(textio::NumberScanner& in, std::int32_t pointCount, WaitDialog* dialog,
                                            int bar);

void WritePointList(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, WaitDialog* dialog, int bar);
void WriteTriangleList(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles, WaitDialog* dialog,
                       int bar);

// The frame of every text import: the open dialog, the wait cursor, the whole
// file in memory, `read` (which throws textio::TextFileError for malformed
// content) and the message of a failure. Returns the chosen file only when
// `read` completed.
std::optional<ChosenFile> ImportTextFile(UserInterface& ui, const FileDialogSpec& request, std::string_view cannotOpen,
                                         const std::function<void(std::string_view text, const ChosenFile&)>& read);

// The frame of every text export: the save dialog, the file written beside its
// target by `write` and renamed into place, and the confirmation or the failure.
bool ExportTextFile(UserInterface& ui, const FileDialogSpec& request,
                    const std::function<void(textio::AtomicTextWriter& out)>& write);

// The waiting dialog of an export, with its text ("Saving ...") shown.
std::unique_ptr<WaitDialog> OpenSavingDialog(UserInterface& ui, WaitDialogKind kind, std::string_view text);

// The confirmation every exporter shows.
std::string SavedMessage(const std::string& path);
std::string CannotCreateMessage(const std::string& path);

}  // namespace pavio
