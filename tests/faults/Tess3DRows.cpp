// Fault-table rows: the 3D tessellation: the tetrahedralizer and its files.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/faults/FaultTable.h"

namespace pavio::faults {

std::vector<Row> Tess3DRows() {
    return {
        // ---- the 3D tessellation: the tetrahedralizer and its files ----
        {"Tess3DStandInCrashes", StandInDoing("kill -SEGV $$"), Command::Tess3D, "", Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (segnale 11 (SIGSEGV)) senza scrivere il codice di risultato",
         k3DFiles},
        {"Tess3DStandInHangsUntilKilled",
         [](Context& c) {
             StandIn(c, "echo $$ > pid; exec sleep 600");
             KillStandInSoon(c);
         },
         Command::Tess3D,
         "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (segnale 9 (SIGKILL)) senza scrivere il codice di risultato",
         {"swap.tmp", "dataset.tmp", "pid"}},
        {"Tess3DStandInExitsWithoutCode", StandInDoing("exit 3"), Command::Tess3D, "", Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 3) senza scrivere il codice di risultato",
         k3DFiles},
        {"Tess3DNegativeIndex", StandInDoing("printf '1\\n0 1 -2 3\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Refused,
         "result.ttr non è valido alla riga 2: atteso un indice di punto compreso tra 0 e 3, trovato -2", k3DFiles},
        {"Tess3DIndexBeyondDataset", StandInDoing("printf '1\\n0 1 2 4\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Refused,
         "result.ttr non è valido alla riga 2: atteso un indice di punto compreso tra 0 e 3, trovato 4", k3DFiles},
        {"Tess3DCountBeyondContent", StandInDoing("printf '3\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Refused,
         "result.ttr non è valido alla riga 1: il numero dei tetraedri (3) è maggiore di quanto il file possa "
         "contenere",
         k3DFiles},
        {"Tess3DHugeCountInTwentyBytes",
         StandInDoing("printf '2000000000\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp"), Command::Tess3D, "",
         Outcome::Refused, "il numero dei tetraedri (2000000000) è maggiore di quanto il file possa contenere",
         k3DFiles,
         [](Context& c) {
             rusage usage{};
             getrusage(RUSAGE_SELF, &usage);
             if (usage.ru_maxrss > 1 << 20) c.Fail("more than 1 GiB of memory used");  // kilobytes
         }},
        {"Tess3DWorkingDirectoryMissing", [](Context& c) { c.doc.workingDirectory = "missing"; }, Command::Tess3D, "",
         Outcome::Refused, "File di interscambio non trovato!!!\nmissing/swap.tmp: file o cartella inesistente"},
        {"Tess3DWorkingDirectoryReadOnly",
         [](Context& c) {
             fs::create_directory("work");
             chmod("work", 0555);
             c.doc.workingDirectory = "work";
             WithoutPermissionOverride(c);
         },
         Command::Tess3D, "", Outcome::Refused, "File di interscambio non trovato!!!\nwork/swap.tmp: permesso negato"},
        {"Tess3DWorkingDirectoryDeletedBeforeTheStart",
         [](Context& c) {
             fs::create_directory("work");
             c.doc.workingDirectory = "work";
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
         Command::Tess3D, "", Outcome::Refused, "ERRORE!!! Impossibilità ad aprire il file di punti", k3DFiles},
        {"Tess3DDatasetCutShortBeforeItIsRead",
         [](Context& c) {
             c.ui.textHook = [](int control, std::string_view) {
                 if (control == wait::kMessageText) truncate("dataset.tmp", 12);
             };
         },
         Command::Tess3D, "", Outcome::Refused, "ERRORE!!! Impossibilità ad aprire il file di punti", k3DFiles},
        {"Tess3DDatasetDeletedBeforeTheCode",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; rm dataset.tmp; "
                      "printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Refused,
         "ERRORE!!! File di punti inesistente.\ndataset.tmp: file o cartella inesistente", k3DFiles},
        {"Tess3DDatasetCutShortBeforeTheCode",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; : > dataset.tmp; printf 1 > swap.tmp"), Command::Tess3D,
         "", Outcome::Refused, "Errore!! Il file dataset.tmp non è valido alla riga 1: atteso il numero dei punti",
         k3DFiles},
        {"Tess3DResultDeletedBeforeTheCode",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; rm result.ttr; printf 1 > swap.tmp"), Command::Tess3D, "",
         Outcome::Refused, "ERRORE!!! File di tetraedri inesistente.\nresult.ttr: file o cartella inesistente",
         k3DFiles},
        {"Tess3DResultCutShortBeforeTheCode",
         StandInDoing("printf '2\\n0 1 2 3\\n0 1 2 3\\n' > result.ttr; truncate -s 14 result.ttr; printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Refused,
         "result.ttr non è valido alla riga 1: il numero dei tetraedri (2) è maggiore di quanto il file possa "
         "contenere",
         k3DFiles},
        {"Tess3DResultCutShortWhileRead",
         [](Context& c) {
             StandIn(c,
                     "awk 'BEGIN { print 200000; for (i = 0; i < 200000; i++) print \"0 1 2 3\" }' > result.ttr; "
                     "printf 1 > swap.tmp");
             c.ui.hook = [](int bar, std::int64_t, bool range) {
                 if (range && bar == wait::kReadTetraBar) truncate("result.ttr", 4096);
             };
         },
         Command::Tess3D, "", Outcome::Refused, "result.ttr è stato accorciato mentre veniva letto", k3DFiles},
        {"Tess3DHandshakeDeletedByTheTetrahedralizer", StandInDoing("rm swap.tmp"), Command::Tess3D, "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 0) senza scrivere il codice di risultato",
         k3DFiles},
        {"Tess3DHandshakeCutShortByTheTetrahedralizer", StandInDoing(": > swap.tmp"), Command::Tess3D, "",
         Outcome::Refused,
         "Errore!! Il tetraedralizzatore è terminato (stato di uscita 0) senza scrivere il codice di risultato",
         k3DFiles},
        // Neither a missing handshake nor one that holds no number yet is taken for a code.
        {"Tess3DHandshakeDeletedBeforeTheStart",
         [](Context& c) {
             c.ui.textHook = [](int control, std::string_view) {
                 if (control == wait::kMessageText) unlink("swap.tmp");
             };
         },
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectOneTetrahedron},
        {"Tess3DHandshakeRewrittenInPlace",
         StandInDoing("printf '1\\n0 1 2 3\\n' > result.ttr; printf '' > swap.tmp; sleep 0.2; printf x > swap.tmp; "
                      "sleep 0.2; printf 1 > swap.tmp"),
         Command::Tess3D, "", Outcome::Done, "", k3DFiles, ExpectOneTetrahedron},
    };
}

}  // namespace pavio::faults
