/*
 * Keeps the document's state in step with its commands: a new document clears model, report and
 * modified flag, and a shown report sets the last two. Nested holds share one directory lock
 * through a counter.
 */
#include "model/CPavio11Doc.h"

namespace pavio {

CPavio11Doc::CPavio11Doc(ModelStore& s, UserInterface& u) : store(s), ui(u) { store.tolerance = 0.5; }

bool CPavio11Doc::OnNewDocument() {
    store.ResetModel();
    lastReport = {};
    modified = false;
    return true;
}

CPavio11Doc::WorkingDirectoryHold::WorkingDirectoryHold(CPavio11Doc& doc) : m_doc(doc) {
    // Only the outermost hold takes the lock. If that throws, the counter is still unchanged and
    // no destructor runs for this hold.
    if (m_doc.m_lockHolds == 0)
        m_doc.m_lock = std::make_unique<WorkingDirectoryLock>(m_doc.workingDirectory, m_doc.waitingForWorkingDirectory);
    ++m_doc.m_lockHolds;
}

CPavio11Doc::WorkingDirectoryHold::~WorkingDirectoryHold() {
    // An inner hold ending leaves the lock to the outer one.
    if (--m_doc.m_lockHolds == 0) m_doc.m_lock.reset();
}

void CPavio11Doc::ShowReport(const Report2D& report) {
    lastReport = report;
    modified = true;
    ui.ShowReport2D(report);
}

void CPavio11Doc::ShowReport(const Report3D& report) {
    lastReport = report;
    modified = true;
    ui.ShowReport3D(report);
}

void CPavio11Doc::ShowReport(const ReportHrbf& report) {
    lastReport = report;
    modified = true;
    ui.ShowReportHrbf(report);
}

bool CPavio11Doc::OnTesselSettings() {
    double tolerance = store.tolerance;
    if (!ui.RunSettings(tolerance)) return false;
    // Compared before the assignment, so confirming the same tolerance does not mark the document
    // modified.
    if (tolerance != store.tolerance) modified = true;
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
