// Fault-table rows: the working directory and the 2D tessellation's exchange files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/faults/FaultTable.h"

namespace pavio::faults {

// Lists the cases in which the 2D tessellation or a batch run meets a working directory or
// exchange file it cannot use as it stands. Each row's callback arranges the scene through Context
// and relative paths, so it works on the process's current directory; the row then names the
// command, the outcome and the message expected. Some rows also name files or add a second
// callback that takes the same context. The row with linked exchange files expects Done; the
// others expect a refusal.
std::vector<Row> WorkingDirectoryRows() {
    return {
        // ---- the working directory and the exchange files ----
        {"WorkingDirectoryMissing", [](Context& c) { c.doc.workingDirectory = "missing"; }, Command::Tess2D, "",
         Outcome::Refused, "ERRORE!! Non posso aprire il file tri.node\nmissing/tri.node: file o cartella inesistente"},
        {"WorkingDirectoryReadOnly",
         [](Context& c) {
             fs::create_directory("work");
             // Mode 0555 still lets the directory be entered and listed but no entry be created,
             // so the failure is a denied permission and not a missing path.
             chmod("work", 0555);
             c.doc.workingDirectory = "work";
             // Root passes over mode bits, so without this the file could be created after all
             // when the tests run as root.
             WithoutPermissionOverride(c);
         },
         Command::Tess2D, "", Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\nwork/tri.node: permesso negato"},
        {"WorkingDirectoryDeletedWhileRunning",
         [](Context& c) {
             fs::create_directory("work");
             c.doc.workingDirectory = "work";
             c.ui.tess2dAnswers.push_back([](Tess2DOptions& o) {
                 o.filter = 1;
                 return true;
             });
             c.ui.hook = [](int, std::int64_t, bool) {
                 std::error_code ec;  // its lock file with it
                 // The error_code form does not throw into the command that called the hook, and a
                 // repeated call finds no directory and does nothing.
                 fs::remove_all("work", ec);
             };
         },
         Command::Tess2D, "", Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\nwork/tri.node: file o cartella inesistente"},
        {"CurrentDirectoryDeletedTess2D", StandInDeletedDirectory, Command::Tess2D, "", Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: file o cartella inesistente"},
        {"CurrentDirectoryDeletedBatch",
         [](Context& c) {
             StandInDeletedDirectory(c);
             c.batch = {"--import-points", "a.pnt", "--tess2d"};
         },
         Command::Batch, "", Outcome::Refused,
         "Errore!! Impossibile risolvere il percorso a.pnt: la cartella corrente non è accessibile"},
        {"BatchWorkdirMissing",
         [](Context& c) {
             c.batch = {"--workdir", "nowhere", "--properties"};
         },
         Command::Batch, "", Outcome::Refused,
         "pavio-batch: impossibile usare la cartella nowhere: file o cartella inesistente"},
        {"BatchEmptyFileArgument",
         [](Context& c) {
             c.batch = {"--export-vrml", ""};
         },
         Command::Batch,
         "",
         Outcome::Refused,
         "il nome del file di --export-vrml è vuoto",
         {},
         {},
         2},
        {"NodeFileIsFifoNobodyReads", [](Context&) { mkfifo("tri.node", 0600); }, Command::Tess2D, "", Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: non è un file regolare: è una FIFO"},
        {"ElementFileIsDirectory", [](Context&) { fs::create_directory("tri.1.ele"); }, Command::Tess2D, "",
         Outcome::Refused, "  Error:  Cannot create file tri.1.ele: è una cartella"},
        {"NodeFileIsFifoWithAReader",
         [](Context& c) {
             // With a reader waiting, opening the FIFO for writing would succeed, so the refusal
             // has to come from the file's type and not from a failed open.
             mkfifo("tri.node", 0600);
             c.fifo = ReadFifo("tri.node");
         },
         Command::Tess2D,
         "",
         Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: non è un file regolare: è una FIFO",
         {},
         [](Context& c) {
             // A writer that comes and goes lets the reader end.
             close(open("tri.node", O_WRONLY | O_NONBLOCK));
             // The reader's thread must be finished before received is looked at.
             if (c.fifo->thread.joinable()) c.fifo->thread.join();
             if (!c.fifo->received.empty()) c.Fail("the node file went into the FIFO");
         }},
        {"Tess2DExchangeFilesAreLinks",
         [](Context&) {
             Write("precious.txt", "keep");
             // One target stands behind each name, so a write that followed any of the links would
             // replace the text in precious.txt.
             for (const std::string& name : kTessFiles) symlink("precious.txt", name.c_str());
         },
         Command::Tess2D,
         "",
         Outcome::Done,
         "",
         {kTessFiles[0], kTessFiles[1], kTessFiles[2]}},
        {"Tess2DImportedNodeFile", [](Context& c) { ImportFile(c, "tri.node", "4\n0 0 0\n4 0 0\n0 4 0\n4 4 1\n"); },
         Command::Tess2D, "", Outcome::Refused,
         "Errore!! Il file importato {dir}/tri.node è il file di interscambio tri.node, che il comando riscriverebbe"},
        {"ExchangeFilesPastFileSizeLimit",
         [](Context& c) {
             // Loading goes first so that the limit meets only the command's own files; 20000
             // entries pass 4096 bytes even at one byte each.
             LoadMany(c, 20000);
             LimitFileSize(4096);
         },
         Command::Tess2D, "", Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: file troppo grande"},
    };
}

}  // namespace pavio::faults
