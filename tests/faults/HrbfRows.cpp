// Fault-table rows: hRBF and its sample file.
#include <sys/stat.h>
#include <unistd.h>

#include "hrbf/ResourceCheck.h"
#include "tests/faults/FaultTable.h"

namespace pavio::faults {

// Some rows spoil the ground in arrange, before the command starts. Others wait inside the run,
// through the wait dialog's hook or OnceSamplesAreWritten, to reach a step that comes after the
// first checks. HRBF asks for no file, so RunCommand queues no answer for these rows.
std::vector<Row> HrbfRows() {
    return {
        // ---- HRBF and its sample file ----
        // Points on a line: a hull with no inside, whatever the step, refused before the fitting.
        {"HrbfPointsOnALine",
         [](Context& c) {
             // The box is built from the same points as the model, so that the store gets bounds
             // that fit it.
             BoundsTracker bounds;
             std::vector<ModelPoint> points;
             for (int i = 0; i < 8; ++i) {
                 // The points run from (0, 0, 1) to (7, 14, 1), with y twice x all along, so no
                 // three of them span a triangle.
                 points.push_back({static_cast<float>(i), static_cast<float>(2 * i), 1.0f});
                 bounds.Add(points.back().x, points.back().y, points.back().z);
             }
             c.store.LoadModel(points, {}, bounds, "line.pnt", (c.dir / "line.pnt").string(), true);
             // The flags are put down after the load, so the command meets a settled model. RunRow
             // takes its picture of the store after arrange, so this is the state a refusal must
             // keep.
             c.store.modelChanged = c.store.resetViewPending = false;
         },
         Command::Hrbf, "", Outcome::Refused, std::string(hrbf::kFlatHullMessage)},
        {"HrbfImportedSampleFile", [](Context& c) { ImportFile(c, "temp1.pnt", "4\n0 0 0\n4 0 0\n0 4 0\n4 4 1\n"); },
         Command::Hrbf, "", Outcome::Refused,
         "Errore!! Il file importato {dir}/temp1.pnt è il file di interscambio temp1.pnt, che il comando riscriverebbe"},
        {"HrbfSampleFileIsALink",
         [](Context&) {
             // Only temp1.pnt and the triangulator's files may change. Samples written through the
             // link would alter precious.txt, which is not in that list, and RunRow would fail the
             // row.
             Write("precious.txt", "keep");
             symlink("precious.txt", "temp1.pnt");
         },
         Command::Hrbf,
         "",
         Outcome::Done,
         "",
         {"temp1.pnt", kTessFiles[0], kTessFiles[1], kTessFiles[2]}},
        // The disk fills once the sizes were checked, while the fitting runs.
        {"HrbfSampleFileOnAFullDisk",
         [](Context& c) {
             c.ui.hook = [](int bar, std::int64_t, bool) {
                 // The hook also fires for the other bars, so the limit waits for the fitting's
                 // own. Set in arrange, it would already be there when the sizes are checked.
                 if (bar == wait::kFitBar) LimitFileSize(16);
             };
         },
         Command::Hrbf, "", Outcome::Refused,
         "Errore!! Il file dei punti campionati\ntemp1.pnt\nnon è stato scritto per intero: file troppo grande"},
        {"HrbfWorkingDirectoryMissing", [](Context& c) { c.doc.workingDirectory = "missing"; }, Command::Hrbf, "",
         Outcome::Refused,
         "Errore!! Il file dei punti campionati non può essere aperto\n"
         "missing/temp1.pnt: file o cartella inesistente"},
        {"HrbfWorkingDirectoryReadOnly",
         [](Context& c) {
             fs::create_directory("work");
             // Mode 0555 lets the directory be entered and listed but takes no new file, so the
             // failure comes when the sample file is opened.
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
                 std::error_code ec;  // its lock file with it
                 // The hook runs again at later moves of the bar, when the directory is already
                 // gone; with the error code nothing is thrown through the command. RunRow does
                 // not count a vanished directory as damage.
                 if (bar == wait::kFitBar) fs::remove_all("work", ec);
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
         {}},
        {"HrbfSampleFileWithAHugeCount",
         OnceSamplesAreWritten([] { Write("temp1.pnt", "2000000000\n0 0 0\n"); }),
         Command::Hrbf,
         "",
         Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere",
         {}},

        // ---- HRBF's checks before its fitting ----
        // A hull with an inside, but a step as wide as it.
        {"HrbfTooFewSamplesInsideTheHull",
         [](Context& c) {
             // The three are not on a line, so the flat hull's refusal does not apply, but they
             // span only 1 in x and in y, half the step of 2.
             LoadForHrbf(c, {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}, 2.0f);
         },
         Command::Hrbf,
         "",
         Outcome::Refused,
         "Errore!! Meno di tre campioni cadono dentro il convex hull dei punti: ridurre il passo di campionamento",
         {"temp1.pnt"}},
        // The largest of the files, the triangulator's vertices, would pass the limit.
        {"HrbfSamplesBeyondTheFileSizeLimit",
         [](Context& c) {
             LoadForHrbf(c, ManyPoints(1000), 10.0f);
             // The limit comes after the model is loaded and is 200 kB, a fourteenth of the 2,8 MB
             // the message foresees.
             LimitFileSize(200'000);
         },
         Command::Hrbf, "", Outcome::Refused,
         "campioni: il file tri.1.node sarebbe di 2,8 MB, oltre il limite di 200 kB per file di questo processo; "
         "aumentare il passo di campionamento"},
    };
}

}  // namespace pavio::faults
