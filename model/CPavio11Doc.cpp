#include "model/CPavio11Doc.h"

namespace pavio {

CPavio11Doc::CPavio11Doc(ModelStore& s, UserInterface& u) : store(s), ui(u) { store.tolerance = 0.5; }

bool CPavio11Doc::OnNewDocument() {
    store.ResetModel();
    return true;
}

void CPavio11Doc::Serialize(bool /*storing*/) { ui.ShowMessage("Funzione al momento non disponibile"); }

bool CPavio11Doc::OnTesselSettings() {
    double tolerance = store.tolerance;
    if (!ui.RunSettings(tolerance)) return false;
    store.tolerance = tolerance;
    return true;
}

bool CPavio11Doc::OnFileProperties() {
    PropertiesData data;
    data.name = store.fileName;
    data.path = store.CurrentDirectory();
    data.points = store.pointCount();
    data.triangles = store.pointsOnly ? 0 : store.triangleCount();
    data.shift = store.shift;
    ui.ShowProperties(data);
    return true;
}

}  // namespace pavio
