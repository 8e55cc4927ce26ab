// Fault-table rows: the 3D tessellation: the tetrahedralizer and its files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "tests/faults/FaultTable.h"

namespace pavio::faults {

// Builds the table of fault cases for the 3D tessellation command, which hands its points to a
// separate tetrahedralizer process and gets the answer back through files: dataset.tmp carries the
// points, swap.tmp the result code, result.ttr the tetrahedra. A row's setup prepares the folder,
// replaces the tetrahedralizer with a shell script, or installs hooks on the fake user interface.
// Those hooks fire while the command runs, so a row can damage a file between two of its steps.
// Scripts that deliver a result write result.ttr before the 1 in swap.tmp, because that code tells
// the command to go on and read.
std::vector<Row> Tess3DRows() {
    // Row fields are positional and trailing ones may be left out, so a row with a final check has
    // to spell out the file list before it, even as an empty {}. Several expected texts start or
    // stop mid-sentence, leaving out parts that vary, such as the amount of memory left.
    return {
        // ---- the 3D tessellation: the tetrahedralizer and its files ----
        {"Tess3DStandInCrashes",
         StandInDoing("kill -SEGV $$"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (segnale 11 (SIGSEGV)) senza scrivere il codice di risultato",
         {}},
        {"Tess3DStandInHangsUntilKilled",
         [](Context& c) {
             // $$ is the shell's own process id, and exec turns that same process into sleep. The
             // number in the pid file therefore names the process that hangs; without exec, a kill
             // would end the shell and leave sleep running.
             StandIn(c, "echo $$ > pid; exec sleep 600");
             KillStandInSoon(c);
         },
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (segnale 9 (SIGKILL)) senza scrivere il codice di risultato",
         {"pid"}},
        {"Tess3DStandInExitsWithoutCode",
         StandInDoing("exit 3"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 3) senza scrivere il codice di risultato",
         {}},
        {"Tess3DNegativeIndex",
         StandInDoing("printf '1\\n0 1 -2 3\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "result.ttr non è valido alla riga 2: atteso un indice di punto compreso tra 0 e 3, trovato -2",
         {}},
        {"Tess3DIndexBeyondDataset",
         StandInDoing("printf '1\\n0 1 2 4\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "result.ttr non è valido alla riga 2: atteso un indice di punto compreso tra 0 e 3, trovato 4",
         {}},
        {"Tess3DCountBeyondContent",
         StandInDoing("printf '3\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "result.ttr non è valido alla riga 1: il numero dei tetraedri (3) è maggiore di quanto il file possa "
         "contenere",
         {}},
        {"Tess3DHugeCountInTwentyBytes",
         StandInDoing("printf '2000000000\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "il numero dei tetraedri (2000000000) è maggiore di quanto il file possa contenere",
         {},
         [](Context& c) {
             // ru_maxrss is the peak of the whole process so far, so memory taken for the
             // announced count and already freed still shows. Two billion tetrahedra of four
             // 4-byte indices would come to 32 GB.
             rusage usage{};
             getrusage(RUSAGE_SELF, &usage);
             // The shift binds tighter than the comparison: the limit is 1 << 20 = 1,048,576 units
             // of 1024 bytes.
             if (usage.ru_maxrss > 1 << 20) c.Fail("more than 1 GiB of memory used");  // kilobytes
         }},
        {"Tess3DWorkingDirectoryMissing", [](Context& c) { c.doc.workingDirectory = "missing"; }, Command::Tess3D, "",
         Outcome::Refused, "File di interscambio non trovato!!!\nmissing/swap.tmp: file o cartella inesistente"},
        {"Tess3DWorkingDirectoryReadOnly",
         [](Context& c) {
             fs::create_directory("work");
             // Mode 0555 lets the folder be entered and listed but not written to, so swap.tmp
             // cannot be created in it.
             chmod("work", 0555);
             c.doc.workingDirectory = "work";
             // Root ignores the mode bits, so under such an account the chmod alone would not
             // bring about the "permesso negato" this row expects.
             WithoutPermissionOverride(c);
         },
         Command::Tess3D, "", Outcome::Refused, "File di interscambio non trovato!!!\nwork/swap.tmp: permesso negato"},
        {"Tess3DWorkingDirectoryDeletedBeforeTheStart",
         [](Context& c) {
             fs::create_directory("work");
             c.doc.workingDirectory = "work";
             // The folder exists when the command begins and goes only once the message text is
             // set, so the failure comes at starting the process in it and not at creating
             // swap.tmp, as in the row with the missing folder. Should the text be set again,
             // remove_all finds nothing and does no harm.
             c.ui.textHook = [](int control, std::string_view) {
                 if (control == wait::kMessageText) fs::remove_all("work");
             };
         },
         Command::Tess3D, "", Outcome::Refused, "nella cartella work: file o cartella inesistente"},
        {"Tess3DWorkingDirectoryDeletedWhileItRuns",
         [](Context& c) {
             fs::create_directory("work");
             c.doc.workingDirectory = "work";
             StandIn(c, "sleep 0.3; " + kStandInSuccess);
             // The first refresh is before the start, the next ones while the stand-in runs.
             c.ui.refreshHook = [refreshes = 0]() mutable {
                 if (++refreshes == 2) fs::remove_all("work");
             };
         },
         Command::Tess3D, "", Outcome::Refused, "senza scrivere il codice di risultato"},
        {"Tess3DDatasetDeletedBeforeItIsRead",
         [](Context& c) {
             c.ui.textHook = [](int control, std::string_view) {
                 if (control == wait::kMessageText) unlink("dataset.tmp");
             };
         },
         Command::Tess3D,
         "",
         Outcome::Refused,
         "ERRORE!!! Impossibilità ad aprire il file di punti",
         {}},
        {"Tess3DDatasetCutShortBeforeItIsRead",
         [](Context& c) {
             c.ui.textHook = [](int control, std::string_view) {
                 // The file still exists and opens, but holds only its first 12 bytes, so the
                 // points break off. The row expects the same text as for a deleted file.
                 if (control == wait::kMessageText) truncate("dataset.tmp", 12);
             };
         },
         Command::Tess3D,
         "",
         Outcome::Refused,
         "ERRORE!!! Impossibilità ad aprire il file di punti",
         {}},
        {"Tess3DDatasetDeletedBeforeTheCode",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; rm dataset.tmp; "
                      "printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "ERRORE!!! File di punti inesistente.\ndataset.tmp: file o cartella inesistente",
         {}},
        {"Tess3DDatasetCutShortBeforeTheCode",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; : > dataset.tmp; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il file dataset.tmp non è valido alla riga 1: atteso il numero dei punti",
         {}},
        {"Tess3DResultDeletedBeforeTheCode",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; rm result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "ERRORE!!! File di tetraedri inesistente.\nresult.ttr: file o cartella inesistente",
         {}},
        {"Tess3DResultCutShortBeforeTheCode",
         StandInDoing("printf '2\\n0 1 2 3\\n0 1 2 3\\n' > result.ttr; truncate -s 14 result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "result.ttr non è valido alla riga 1: il numero dei tetraedri (2) è maggiore di quanto il file possa "
         "contenere",
         {}},
        {"Tess3DResultCutShortWhileRead",
         [](Context& c) {
             StandIn(c,
                     "awk 'BEGIN { print 200000; for (i = 0; i < 200000; i++) print \"0 1 2 3\" }' > result.ttr; "
                     "printf 1 > swap.tmp");
             c.ui.hook = [](int bar, std::int64_t, bool range) {
                 // Acts when the range of the reading bar is set, not at its later steps. The 4096
                 // bytes left hold the count and 511 whole lines, far short of 200,000.
                 if (range && bar == wait::kReadTetraBar) truncate("result.ttr", 4096);
             };
         },
         Command::Tess3D,
         "",
         Outcome::Refused,
         "result.ttr è stato accorciato mentre veniva letto",
         {}},
        {"Tess3DHandshakeDeletedByTheTetrahedralizer",
         StandInDoing("rm swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 0) senza scrivere il codice di risultato",
         {}},
        {"Tess3DHandshakeCutShortByTheTetrahedralizer",
         StandInDoing(": > swap.tmp"),
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 0) senza scrivere il codice di risultato",
         {}},
        // ---- the files that meet: the imported one, links, FIFOs, what a killed run leaves ----
        // Only a point file still as it was imported is handed over; any other points are written out.
        {"Tess3DAfterAnXyzImportWithAComment",
         [](Context& c) {
             // The fifth point lies inside the tetrahedron of the first four, as 1 + 1 + 1 is less
             // than 4, so the hull has just those four corners. The comment line stands where a
             // point file has its count, so this text could not be handed over unchanged.
             ImportFile(c, "scan.xyz", "# x y z\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n1 1 1\n", Command::ImportExchange);
         },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectTheFirstFourPointsHull},
        {"Tess3DAfterAnXyzImportOfWholeNumbers",
         [](Context& c) { ImportFile(c, "scan.xyz", "4 0 0\n0 0 0\n0 4 0\n0 0 4\n1 1 1\n", Command::ImportExchange); },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles,
         [](Context& c) {
             // The scan starts with "4 0 0", whose 4 could pass for the count of a point file:
             // four points would then be read from the numbers after it. Five shows that the
             // imported points were used. The test for empty comes first because back() needs an
             // element.
             if (c.ui.reports3D.empty() || c.ui.reports3D.back().triangulated != 5)
                 c.Fail("not the five points imported were tetrahedralized");
         }},
        {"Tess3DAfterAPlyImportOfPoints",
         [](Context& c) {
             ImportFile(c, "scan.ply",
                        "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                        "property float z\nend_header\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n1 1 1\n",
                        Command::ImportExchange);
         },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectTheFirstFourPointsHull},
        {"Tess3DAfterThePointFileChanged",
         [](Context& c) {
             // The import comes before the rewrite, so the points in memory are the old ones while
             // the file on disk holds the new order.
             ImportFile(c, "set.pnt", kTetrahedronAndInside);
             // The same size and file, other points in other places: only its time tells.
             Write("set.pnt", "5\n1 1 1\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n");
             // The first entry is the access time, left alone by UTIME_OMIT, and the second the
             // modification time. Five seconds ahead makes it differ even if both writes fall
             // within one tick of the file system's clock.
             const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
             // Has to follow the rewrite, which would itself set the modification time again.
             utimensat(AT_FDCWD, "set.pnt", later, 0);
         },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectTheFirstFourPointsHull},
        {"Tess3DImportedHandshakeFile", [](Context& c) { ImportFile(c, "swap.tmp", kTetrahedronAndInside); },
         Command::Tess3D, "", Outcome::Refused,
         "Errore!! Il file importato {dir}/swap.tmp è il file di interscambio swap.tmp, che il comando riscriverebbe"},
        {"Tess3DImportedResultFile", [](Context& c) { ImportFile(c, "result.ttr", kTetrahedronAndInside); },
         Command::Tess3D, "", Outcome::Refused,
         "Errore!! Il file importato {dir}/result.ttr è il file di interscambio result.ttr"},
        {"Tess3DImportedDatasetFileFiltered",
         [](Context& c) {
             ImportFile(c, "dataset.tmp", kTetrahedronAndInside);
             c.ui.tess3dAnswers.push_back([](Tess3DOptions& o) {
                 // With the filter on, the imported file can no longer be handed over as it is.
                 // The points would be written to dataset.tmp, which here is the imported file
                 // itself.
                 o.filter = 1;
                 return true;
             });
         },
         Command::Tess3D, "", Outcome::Refused,
         "Errore!! Il file importato {dir}/dataset.tmp è il file di interscambio dataset.tmp"},
        {"Tess3DImportedThroughALinkToTheResultFile",
         [](Context& c) {
             Write("result.ttr", kTetrahedronAndInside);
             // The import goes by the name set.pnt, so comparing names would find no clash; only
             // following the link shows that it is result.ttr.
             symlink("result.ttr", "set.pnt");
             c.ui.AnswerOpen((c.dir / "set.pnt").string());
             if (!c.doc.OnImportPoints()) c.Fail("cannot import set.pnt");
         },
         Command::Tess3D, "", Outcome::Refused, "è il file di interscambio result.ttr"},
        {"Tess3DExchangeFilesAreLinks",
         [](Context&) {
             Write("precious.txt", "keep");
             // All three names lead to one file. Writing through the links would mix code, points
             // and tetrahedra in precious.txt, so the run can succeed only if the links are
             // replaced by files of their own.
             for (const char* name : {"swap.tmp", "dataset.tmp", "result.ttr"}) symlink("precious.txt", name);
         },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectTheFirstFourPointsHull},
        {"Tess3DHandshakeBecomesAFifo", StandInDoing("rm -f swap.tmp; mkfifo swap.tmp"), Command::Tess3D, "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 0) senza scrivere il codice di risultato",
         k3DFiles},
        {"Tess3DHandshakeIsAFifoAtTheStart", [](Context&) { mkfifo("swap.tmp", 0600); }, Command::Tess3D, "",
         Outcome::Refused, "File di interscambio non trovato!!!\nswap.tmp: non è un file regolare: è una FIFO"},
        {"Tess3DStandInKilledWhileWritingItsResult",
         [](Context& c) {
             // Leaves a result broken off in its second line, under a temporary name beside
             // result.ttr. The row's file list names pid alone, not this remnant.
             StandIn(c, "echo $$ > pid; printf '1\\n0 1' > result.ttr.pavio-Ab12Cd; exec sleep 600");
             KillStandInSoon(c);
         },
         Command::Tess3D,
         "",
         Outcome::Refused,
         "(segnale 9 (SIGKILL)) senza scrivere il codice di risultato",
         {"pid"}},
        {"Tess3DCodeZeroWithItsReason",
         StandInDoing("echo 'dewall: codice 0: impossibile scrivere result.ttr: spazio esaurito sul dispositivo' >&2; "
                      "printf 0 > swap.tmp"),
         Command::Tess3D, "", Outcome::Refused,
         "ERRORE!!! \ndewall: codice 0: impossibile scrivere result.ttr: spazio esaurito sul dispositivo"},
        {"Tess3DResultIsADirectory", [](Context&) { fs::create_directory("result.ttr"); }, Command::Tess3D, "",
         Outcome::Refused, "ERRORE!!! \ndewall: codice 0: impossibile scrivere result.ttr"},
        {"Tess3DStandInEndsWithItsReason", StandInDoing("echo 'il calcolo si è fermato' >&2; exit 4"), Command::Tess3D,
         "", Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 4) senza scrivere il codice di risultato\n"
         "il calcolo si è fermato"},
        // Neither a missing handshake nor one that holds no number yet is taken for a code.
        {"Tess3DHandshakeDeletedBeforeTheStart",
         [](Context& c) {
             c.ui.textHook = [](int control, std::string_view) {
                 // Removes the handshake file after the command has created it but before the
                 // tetrahedralizer runs, which then writes its code to a new one. The command has
                 // to keep waiting through the gap.
                 if (control == wait::kMessageText) unlink("swap.tmp");
             };
         },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectOneTetrahedron},
        {"Tess3DHandshakeRewrittenInPlace",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; printf '' > swap.tmp; sleep 0.2; printf x > swap.tmp; "
                      "sleep 0.2; printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectOneTetrahedron},
        // The memory the tessellation and the tetrahedralizer will take, asked before anything is written.
        {"Tess3DPointsBeyondTheMemoryLeft",
         [](Context& c) {
             // The points are loaded before the limit is set, so that loading them does not run
             // into it. The 50 MB allowed are well below the 210 MB the command asks for.
             LoadMany(c, 150000);
             LimitAddressSpaceTo(c, 50'000'000);
         },
         Command::Tess3D, "", Outcome::Refused,
         "Errore!! La tessellazione 3D di 150.000 punti non può iniziare: servono 210 MB di memoria, ne restano "},
    };
}

}  // namespace pavio::faults
