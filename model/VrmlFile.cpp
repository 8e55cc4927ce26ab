// VRML import (1.0 and 2.0 indexed face sets) and VRML 2.0 export.
#include "model/CPavio11Doc.h"

namespace pavio {

bool CPavio11Doc::OnImportVrml() {
    ui.ShowMessage("Import VRML non ancora disponibile");
    return false;
}

bool CPavio11Doc::OnExportVrml() {
    ui.ShowMessage("Export VRML non ancora disponibile");
    return false;
}

}  // namespace pavio
