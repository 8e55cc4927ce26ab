// Fault-table rows: hRBF and its sample file.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/faults/FaultTable.h"

namespace pavio::faults {

std::vector<Row> HrbfRows() {
    return {
        // ---- HRBF and its sample file ----
        // Points on a line: a hull with no inside, so no samples to tessellate.
        {"HrbfPointsOnALine",
         [](Context& c) {
             BoundsTracker bounds;
             std::vector<ModelPoint> points;
             for (int i = 0; i < 8; ++i) {
                 points.push_back({static_cast<float>(i), static_cast<float>(2 * i), 1.0f});
                 bounds.Add(points.back().x, points.back().y, points.back().z);
             }
             c.store.LoadModel(points, {}, bounds, "line.pnt", (c.dir / "line.pnt").string(), true);
             c.store.modelChanged = c.store.resetViewPending = false;
         },
         Command::Hrbf,
         "",
         Outcome::Refused,
         "Errore!! Meno di tre campioni cadono dentro il convex hull dei punti: ridurre il passo di campionamento",
         {"temp1.pnt"}},
        {"HrbfWorkingDirectoryMissing", [](Context& c) { c.doc.workingDirectory = "missing"; }, Command::Hrbf, "",
         Outcome::Refused,
         "Errore!! Il file dei punti campionati non può essere aperto\n"
         "missing/temp1.pnt: file o cartella inesistente"},
        {"HrbfWorkingDirectoryReadOnly",
         [](Context& c) {
             fs::create_directory("work");
             chmod("work", 0555);
             c.doc.workingDirectory = "work";
             WithoutPermissionOverride(c);
         },
         Command::Hrbf, "", Outcome::Refused,
         "Errore!! Il file dei punti campionati non può essere aperto\nwork/temp1.pnt: permesso negato"},
        {"HrbfWorkingDirectoryDeletedWhileRunning",
         [](Context& c) {
             fs::create_directory("work");
             c.doc.workingDirectory = "work";
             c.ui.hook = [](int bar, std::int64_t, bool) {
                 if (bar == wait::kFitBar) rmdir("work");
             };
         },
         Command::Hrbf, "", Outcome::Refused,
         "Errore!! Il file dei punti campionati non può essere aperto\nwork/temp1.pnt: file o cartella inesistente"},
        {"HrbfSampleFileDeletedBeforeItIsRead", OnceSamplesAreWritten([] { unlink("temp1.pnt"); }), Command::Hrbf, "",
         Outcome::Refused, "Errore!! File di punti campionati inesistente\ntemp1.pnt: file o cartella inesistente"},
        {"HrbfSampleFileCutShortBeforeItIsRead",
         OnceSamplesAreWritten([] { truncate("temp1.pnt", 12); }),
         Command::Hrbf,
         "",
         Outcome::Refused,
         "Errore!! Il file temp1.pnt non è valido alla riga 1: il numero dei punti (4) è maggiore di quanto il file "
         "possa contenere",
         {"temp1.pnt"}},
        {"HrbfSampleFileWithAHugeCount",
         OnceSamplesAreWritten([] { Write("temp1.pnt", "2000000000\n0 0 0\n"); }),
         Command::Hrbf,
         "",
         Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere",
         {"temp1.pnt"}},
    };
}

}  // namespace pavio::faults
