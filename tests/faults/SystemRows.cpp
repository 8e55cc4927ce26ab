// Fault-table rows: the system: memory, threads, the current directory.
#include "model/DialogData.h"
#include "tess2d/Pipeline.h"
#include "tests/faults/FaultTable.h"

namespace pavio::faults {

std::vector<Row> SystemRows() {
    return {
        // ---- the system ----
        // Both read and triangulate on one thread what they would split over
        // several, with the result that several threads give.
        {"NoThreadForALargeImport",
         [](Context& c) {
             Write("big.pnt", PointFileOf(ManyPoints(100000)));
             ModelStore store;
             testing::FakeUserInterface ui;
             CPavio11Doc doc(store, ui);
             ui.AnswerOpen("big.pnt");
             if (!doc.OnImportPoints()) c.Fail("the file does not import with threads");
             c.expectedPoints = store.points;
             RefuseNewThreads(c);
         },
         Command::ImportPoints,
         "big.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             if (c.store.points != c.expectedPoints) c.Fail("other points than with threads");
         }},
        {"NoThreadForTess2D",
         [](Context& c) {
             LoadMany(c, 150000);
             fs::create_directory("with-threads");
             testing::FakeUserInterface ui;
             Tess2DOptions options;
             InitOnOpen(options);  // what the command's dialog answers
             c.expectedTriangles =
                 tess2d::RunTessellation2D(c.store.points, options, 0.5, "with-threads", ui).triangles;
             RefuseNewThreads(c);
         },
         Command::Tess2D,
         "",
         Outcome::Done,
         "",
         {"tri.node", "tri.1.node", "tri.1.ele"},
         [](Context& c) {
             if (c.store.triangles != c.expectedTriangles) c.Fail("other triangles than with threads");
         }},

        // ---- HRBF's checks before its fitting ----
        // Four million samples, whose 2D tessellation needs more than 300 MB.
        {"HrbfSamplesBeyondTheMemoryLeft",
         [](Context& c) {
             LoadForHrbf(c, ManyPoints(1000), 1.0f);
             LimitAddressSpaceTo(c, 300'000'000);
         },
         Command::Hrbf, "", Outcome::Refused, "campioni: servono 851 MB di memoria, ne restano "},

        // ---- the 2D tessellation's memory, asked before it starts ----
        {"Tess2DPointsBeyondTheMemoryLeft",
         [](Context& c) {
             LoadMany(c, 150000);
             LimitAddressSpaceTo(c, 50'000'000);
         },
         Command::Tess2D, "", Outcome::Refused,
         "Errore!! La tessellazione 2D di 150.000 punti non può iniziare: servono 98 MB di memoria, ne restano "},
    };
}

}  // namespace pavio::faults
