// The Tessellation 2D command: options, near-point filter, triangulator, report.
#include "model/CPavio11Doc.h"

namespace pavio {

bool CPavio11Doc::OnTessellation2D() {
    ui.ShowMessage("Tessellation 2D non ancora disponibile");
    return false;
}

}  // namespace pavio
