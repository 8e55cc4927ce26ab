// The frames every file command of the document shares (the commands
// themselves are CPavio11Doc's, defined in FileCommands.cpp): the file
// dialog, the whole file in memory, the message of a failure; the file
// written beside its target and renamed into place, and the confirmation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/CommandRules.h"
#include "model/UserInterface.h"
#include "textio/AtomicTextWriter.h"

namespace pavio {

class CPavio11Doc;

// Reads `file` whole under the wait cursor and hands its text to `read`
// (which throws textio::TextFileError for malformed content); a failure is
// told, opening with `cannotOpen` when the file cannot be read. True when
// `read` completed on the file's whole content.
bool ReadTextFile(UserInterface& ui, const ChosenFile& file, std::string_view cannotOpen,
                  const std::function<void(std::string_view text)>& read);

// Writes `path` by `write`, beside it and renamed into place; a failure is
// told, opening with `cannotCreate` when no file can be made there.
bool WriteTextFile(UserInterface& ui, const std::string& path, std::string_view cannotCreate,
                   const std::function<void(textio::AtomicTextWriter& out)>& write);

// The frame of every text import: the open dialog, the wait cursor, the whole
// file in memory, `read` (which throws textio::TextFileError for malformed
// content) and the message of a failure. Returns the chosen file only when
// `read` completed.
std::optional<ChosenFile> ImportTextFile(UserInterface& ui, const FileDialogOptions& request,
                                         std::string_view cannotOpen,
                                         const std::function<void(std::string_view text, const ChosenFile&)>& read);

// The frame of every text export: the save dialog, the file written beside its
// target by `write` and renamed into place, and the confirmation or the failure.
bool ExportTextFile(UserInterface& ui, const FileDialogOptions& request,
                    const std::function<void(textio::AtomicTextWriter& out)>& write);

// The export of an exchange format: the save dialog of the extension of
// `command`'s row, the active points and all triangles written by the writer
// of its `variant`-th export (formats/FormatTable.h).
bool ExportExchange(CPavio11Doc& doc, DocumentCommand command, std::size_t variant = 0);

// The document file commands as the core runs them (pavio-batch, the fault
// table): the file dialog of ".pvo", then the document's Serialize.
bool AskAndOpenDocument(CPavio11Doc& doc);
bool AskAndSaveDocument(CPavio11Doc& doc);

// The waiting dialog of an export, with its text ("Saving ...") shown.
std::unique_ptr<WaitDialog> OpenSavingDialog(UserInterface& ui, WaitDialogKind kind, std::string_view text);

// The confirmation every exporter shows.
std::string SavedMessage(const std::string& path);
std::string CannotCreateMessage(const std::string& path);

}  // namespace pavio
