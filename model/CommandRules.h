// When the document's commands may run: one table that the desktop
// program's menu enables them by and that pavio-batch checks its steps
// against, with the few places where a command line deliberately differs.
#pragma once

#include <array>
#include <string_view>

#include "model/ModelStore.h"

namespace pavio {

enum class EnableRule {
    Always,
    Data,              // while a model is loaded
    DataAndTriangles,  // while a model with at least one triangle is loaded
    RecentFile,        // while the recent-file list has an entry for it (the menu's own)
};

enum class DocumentCommand {
    OpenDocument,  // the document file itself (".pvo")
    SaveDocument,
    ImportPoints,
    ImportModel,
    ImportVrml,
    ExportPoints,
    ExportModel,
    ExportVrml,
    FileProperties,
    Tessellation2D,
    Tessellation3D,
    Hrbf,
    TesselSettings,
    ImportExchange,
    ExportPly,  // ASCII and binary alike
    ExportObj,
    ExportStl,
    ExportOff,
};

struct DocumentCommandRule {
    DocumentCommand command;
    std::string_view id;
    EnableRule menu;
    EnableRule batch;
    std::string_view batchDiffers;  // why the command line's rule is not the menu's
};

inline constexpr std::array kDocumentCommandRules = {
    DocumentCommandRule{DocumentCommand::OpenDocument, "ID_FILE_OPEN", EnableRule::Always, EnableRule::Always, ""},
    DocumentCommandRule{DocumentCommand::SaveDocument, "ID_FILE_SAVE", EnableRule::Always, EnableRule::Always, ""},
    DocumentCommandRule{DocumentCommand::ImportPoints, "ID_IMPORT_POINTS", EnableRule::Always, EnableRule::Always, ""},
    DocumentCommandRule{DocumentCommand::ImportModel, "ID_IMPORT_MODEL", EnableRule::Always, EnableRule::Always, ""},
    DocumentCommandRule{DocumentCommand::ImportVrml, "ID_IMPORT_VRML", EnableRule::Always, EnableRule::Always, ""},
    DocumentCommandRule{DocumentCommand::ExportPoints, "ID_EXPORT_POINTS", EnableRule::Data, EnableRule::Data, ""},
    DocumentCommandRule{DocumentCommand::ExportModel, "ID_EXPORT_MODEL", EnableRule::DataAndTriangles,
                        EnableRule::DataAndTriangles, ""},
    DocumentCommandRule{DocumentCommand::ExportVrml, "ID_EXPORT_VRML", EnableRule::DataAndTriangles,
                        EnableRule::DataAndTriangles, ""},
    DocumentCommandRule{DocumentCommand::FileProperties, "ID_FILE_PROPERTIES", EnableRule::Data, EnableRule::Data, ""},
    DocumentCommandRule{DocumentCommand::Tessellation2D, "ID_TESSEL_2D", EnableRule::Data, EnableRule::Data, ""},
    DocumentCommandRule{DocumentCommand::Tessellation3D, "ID_TESSEL_3D", EnableRule::Data, EnableRule::Data, ""},
    DocumentCommandRule{DocumentCommand::Hrbf, "ID_TESSEL_HRBF", EnableRule::Data, EnableRule::Data, ""},
    DocumentCommandRule{DocumentCommand::TesselSettings, "ID_TESSEL_SETTINGS", EnableRule::Data, EnableRule::Always,
                        "a tolerance given before the import is fine on a command line: it is kept for the "
                        "filters that follow"},
    DocumentCommandRule{DocumentCommand::ImportExchange, "ID_IMPORT_EXCHANGE", EnableRule::Always, EnableRule::Always,
                        ""},
    DocumentCommandRule{DocumentCommand::ExportPly, "ID_EXPORT_PLY", EnableRule::DataAndTriangles,
                        EnableRule::DataAndTriangles, ""},
    DocumentCommandRule{DocumentCommand::ExportObj, "ID_EXPORT_OBJ", EnableRule::DataAndTriangles,
                        EnableRule::DataAndTriangles, ""},
    DocumentCommandRule{DocumentCommand::ExportStl, "ID_EXPORT_STL", EnableRule::DataAndTriangles,
                        EnableRule::DataAndTriangles, ""},
    // A model of points only is written with no faces, as the point export writes it.
    DocumentCommandRule{DocumentCommand::ExportOff, "ID_EXPORT_OFF", EnableRule::Data, EnableRule::Data, ""},
};

constexpr bool RulesInCommandOrder() {
    for (std::size_t k = 0; k < kDocumentCommandRules.size(); ++k)
        if (static_cast<std::size_t>(kDocumentCommandRules[k].command) != k) return false;
    return true;
}
static_assert(RulesInCommandOrder(), "one rule per document command, in the order of the enumeration");

constexpr const DocumentCommandRule& RuleOf(DocumentCommand command) {
    return kDocumentCommandRules[static_cast<std::size_t>(command)];
}

// Whether a document rule allows its command now; the recent-file rule is the menu's to decide.
inline bool Allows(EnableRule rule, const ModelStore& store) {
    switch (rule) {
        case EnableRule::Always: return true;
        case EnableRule::Data: return store.dataLoaded;
        case EnableRule::DataAndTriangles: return store.dataLoaded && store.triangleCount() > 0;
        case EnableRule::RecentFile: return false;
    }
    return false;
}

}  // namespace pavio
