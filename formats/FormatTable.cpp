#include "formats/FormatTable.h"

#include "formats/LasFile.h"
#include "formats/ObjFile.h"
#include "formats/PlyFile.h"
#include "formats/PointFile.h"
#include "formats/StlFile.h"
#include "formats/XyzFile.h"
#include "model/CPavio11Doc.h"

namespace pavio {

namespace {

struct Extension {
    std::string_view text;
    ExchangeFormat format;
};
constexpr Extension kExtensions[] = {{"ply", ExchangeFormat::Ply},
                                     {"obj", ExchangeFormat::Obj},
                                     {"stl", ExchangeFormat::Stl},
                                     {"xyz", ExchangeFormat::Xyz},
                                     {"las", ExchangeFormat::Las}};

const FileDialogSpec kExchangeFiles{
    "ply",
    "",
    {"Formati di scambio (*.ply *.obj *.stl *.xyz *.las)", "PLY (*.ply)", "Wavefront OBJ (*.obj)", "STL (*.stl)",
     "Punti XYZ (*.xyz)", "LAS (*.las)", "Tutti i file (*)"}};
const FileDialogSpec kPlyFiles{"ply", "*.ply", {}};
const FileDialogSpec kObjFiles{"obj", "*.obj", {}};
const FileDialogSpec kStlFiles{"stl", "*.stl", {}};

}  // namespace

std::optional<ExchangeFormat> ExchangeFormatOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));  // whatever the locale
    for (const Extension& e : kExtensions)
        if (e.text == extension) return e.format;
    return std::nullopt;
}

std::string UnknownFormatMessage(const std::string& fileName) {
    return "Errore!! Il file " + fileName +
           " non è di un formato riconosciuto: si importano i file .ply, .obj, .stl, .xyz e .las";
}

ExchangeMesh ReadExchangeFile(ExchangeFormat format, std::string_view content, const std::string& fileName,
                              WaitDialog* dialog, std::size_t roundBytes) {
    switch (format) {
        case ExchangeFormat::Ply: return ReadPly(content, fileName, dialog, roundBytes);
        case ExchangeFormat::Obj: return ReadObj(content, fileName, dialog, wait::kModelPointsBar, roundBytes);
        case ExchangeFormat::Stl: return ReadStl(content, fileName, dialog, roundBytes);
        case ExchangeFormat::Xyz: return ReadXyz(content, fileName, dialog, wait::kPointsBar, roundBytes);
        case ExchangeFormat::Las: return ReadLas(content, fileName, dialog, wait::kPointsBar);
    }
    return {};
}

// ---- document commands ----

bool CPavio11Doc::OnImportExchange() {
    ExchangeMesh mesh;
    auto chosen = ImportTextFile(
        ui, kExchangeFiles, "Errore!! Impossibile aprire il file richiesto",
        [&](std::string_view content, const ChosenFile& file) {
            const auto format = ExchangeFormatOf(file.name);
            if (!format) throw textio::TextFileError(UnknownFormatMessage(file.name));
            auto dialog =
                ui.OpenWaitDialog(IsPointCloudFormat(*format) ? WaitDialogKind::PointsLoad : WaitDialogKind::ModelLoad);
            mesh = ReadExchangeFile(*format, content, file.name, dialog.get());
        });
    if (!chosen) return false;
    // A file without faces is a point set, as a point file is.
    const bool pointsOnly = mesh.triangles.empty();
    store.LoadModel(std::move(mesh.points), std::move(mesh.triangles), mesh.bounds, chosen->name, chosen->path,
                    pointsOnly);
    return true;
}

bool CPavio11Doc::OnExportPly(bool binary) {
    return ExportTextFile(ui, kPlyFiles, [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        WritePly(out, store.ActivePoints(), store.triangles, binary, dialog.get());
    });
}

bool CPavio11Doc::OnExportObj() {
    return ExportTextFile(ui, kObjFiles, [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        WriteObj(out, store.ActivePoints(), store.triangles, dialog.get());
    });
}

bool CPavio11Doc::OnExportStl() {
    return ExportTextFile(ui, kStlFiles, [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        WriteStl(out, store.ActivePoints(), store.triangles, dialog.get());
    });
}

}  // namespace pavio
