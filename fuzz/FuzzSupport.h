// What the fuzz targets share: a stand-in for the person that answers every
// dialog and checks what the document shows, a private directory for the
// files a target writes, and the checks that hold whatever the input.
// A failed check aborts, which the fuzzer reports as a crash with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hrbf/HrbfParameters.h"
#include "model/CPavio11Doc.h"
#include "model/ModelStore.h"
#include "model/UserInterface.h"

namespace pavio::fuzz {

// Stops the run, naming the broken promise.
[[noreturn]] void Broken(const std::string& what);
inline void Check(bool holds, const std::string& what) {
    if (!holds) Broken(what);
}

// A message the person may see: not empty, no NUL byte, no English text of the system's.
void CheckMessage(std::string_view text);

class FuzzUserInterface : public UserInterface {
public:
    std::deque<std::string> files;  // answers of the file dialogs, in order; none left: Cancel
    Tess2DOptions tess2d;
    double tolerance = 0.5;
    std::vector<std::string> messages;

    std::optional<ChosenFile> ChooseFileToOpen(const FileDialogOptions&) override { return Next(); }
    std::optional<ChosenFile> ChooseFileToSave(const FileDialogOptions&) override { return Next(); }
    void ShowMessage(std::string_view text) override;
    void ShowStatus(std::string_view text) override { CheckMessage(text); }  // no fault: nothing else to check
    void BeginWaitCursor() override { ++m_cursor; }
    void EndWaitCursor() override { Check(--m_cursor >= 0, "wait cursor ended more often than begun"); }
    // Checks that bars move within their ranges.
    std::unique_ptr<WaitDialog> OpenWaitDialog(WaitDialogKind) override;
    bool RunSettings(double& value) override {
        value = tolerance;
        return true;
    }
    void ShowProperties(const PropertiesData&) override {}
    bool RunTess2DOptions(Tess2DOptions& options, bool) override {
        options = tess2d;
        return true;
    }
    void ShowReport2D(const Report2D&) override {}
    bool RunTess3DOptions(Tess3DOptions&) override { return false; }
    bool RunGridSize(std::int32_t&) override { return false; }
    void ShowReport3D(const Report3D&) override {}
    // The settings the HRBF dialog is closed with; none: Cancel.
    std::optional<hrbf::HrbfParameters> hrbf;
    bool RunHrbfSettings(hrbf::HrbfParameters& params, const hrbf::HrbfBounds&) override {
        if (!hrbf) return false;
        params = *hrbf;
        return true;
    }
    void ShowReportHrbf(const ReportHrbf&) override {}

    // Between commands: no cursor, no dialog left over.
    void CheckIdle() const;

private:
    std::optional<ChosenFile> Next();
    int m_cursor = 0;
    int m_dialogs = 0;
    friend class CheckedDialog;
};

// A directory of this process's own, emptied before every input.
class Scratch {
public:
    Scratch();
    ~Scratch();
    void Clear();
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    void Write(const std::string& name, const std::uint8_t* data, std::size_t size) const;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// All a command may change in the store, to compare before and after.
struct StoreSnapshot {
    explicit StoreSnapshot(const ModelStore& store);
    bool operator==(const StoreSnapshot&) const = default;
    std::vector<std::uint32_t> words;  // every coordinate and index, bit for bit
    std::string fileName, filePath;
    std::vector<bool> flags;
};

// What any command leaves: triangles that index the active points, finite
// points and bounds.
void CheckStore(const ModelStore& store);

// A model as a person may have on screen before the command under test: a
// failed command must leave all of it as it was.
void LoadPreviousModel(ModelStore& store);

// Pavio's own formats, and the exchange formats (imported by the file's
// extension, exported as PLY in ASCII or binary, OBJ, STL and OFF).
enum class Format { Points, Model, Vrml, Exchange, PlyAscii, PlyBinary, Obj, Stl, Off };

// Imports `path` as `format` through the document and checks the outcome:
// either the file's model with no message, or one message and the store as
// it was. True when the file was imported.
bool Import(CPavio11Doc& doc, FuzzUserInterface& ui, Format format, const std::string& path);

// Exports the model as `format` to `path` when the menu would allow it, and
// checks that importing the export gives the same model: to six decimals in
// Pavio's formats, bit for bit in PLY, OBJ and OFF, the same corners of the
// same triangles in STL. False when the export was not allowed.
bool ExportAndCompare(CPavio11Doc& doc, FuzzUserInterface& ui, Format format, const std::string& path);

// An exchange file of the given extension ("ply", "obj", ...): imported over a
// previous model, then exported in every format that takes what it holds
// and read back.
void ImportExchangeAndExport(const std::uint8_t* data, std::size_t size, const std::string& extension);

}  // namespace pavio::fuzz
