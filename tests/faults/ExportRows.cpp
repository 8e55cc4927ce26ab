// Fault-table rows: files to export: full devices and disks, permissions, links, FIFOs, long names, signals.
#include <sys/stat.h>

#include <csignal>

#include "tests/faults/FaultTable.h"
#include "tests/support/TempDir.h"

namespace pavio::faults {

// Builds the table of export faults, each row pairing an arrangement with a command, its target,
// the expected outcome and a piece of the expected message, and often with the files left behind
// and a closing check. The arrangement prepares the disk, the model or the process before the
// command runs, and the check looks at what remains afterwards. Names are relative to the row's
// working directory. Some arrangements lower a limit, set the umask or give up a privilege, and no
// row undoes this, so rows must not share a process.
std::vector<Row> ExportRows() {
    // The point file of the model that rows have when they load none of their own: the count, then
    // one point on each line with six decimals. Checks capture it by value because they run after
    // this function has returned.
    const std::string exported =
        "4\n0.000000 0.000000 0.000000\n4.000000 0.000000 0.000000\n"
        "0.000000 4.000000 0.000000\n4.000000 4.000000 1.000000\n";
    return {
        // ---- files to export ----
        {"FullDevice",
         [](Context&) {},
         Command::ExportPoints,
         "/dev/full",
         Outcome::Refused,
         "Errore!! Scrittura del file\n /dev/full\nnon riuscita (spazio esaurito sul dispositivo)",
         {},
         [](Context& c) {
             // A refused export must not delete or replace its target: the path must still be a
             // character device.
             struct stat info {};
             if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) c.Fail("/dev/full is no longer a device");
         }},
        {"FileSizeLimit",
         [](Context& c) {
             Write("kept.mdl", "old");
             LoadMany(c, 20000);
             // Set after LoadMany, which clears the triangles.
             c.store.triangles = {{0, 1, 2}};
             // Comes last, so that the old file is written without the limit. 20000 points cannot
             // fit in 4096 bytes, so the export fails midway. Refused is expected, so the write
             // has to return an error instead of SIGXFSZ ending the process.
             LimitFileSize(4096);
         },
         Command::ExportModel, "kept.mdl", Outcome::Refused,
         "non riuscita (file troppo grande (limite della dimensione dei file superato)): il file non è stato "
         "salvato"},
        {"DirectoryWithoutWritePermission",
         [](Context& c) {
             fs::create_directory("locked");
             // Readable and searchable, but no file can be created inside.
             chmod("locked", 0555);
             // Root ignores permission bits, so without this step the export would succeed when
             // the tests run as root.
             WithoutPermissionOverride(c);
         },
         Command::ExportPoints, "locked/new.pnt", Outcome::Refused,
         "Errore!! Non riesco ad aprire il file\n {dir}/locked/new.pnt: permesso negato"},
        {"ReadOnlyFile",
         [](Context& c) {
             Write("ro.pnt", "old");
             // Only after the old text is written, since the mode forbids opening the file for
             // writing.
             chmod("ro.pnt", 0444);
             WithoutPermissionOverride(c);
         },
         Command::ExportPoints, "ro.pnt", Outcome::Refused, "ro.pnt: permesso negato"},
        {"ThroughSymbolicLink",
         [](Context&) {
             fs::create_directory("real");
             Write("real/target.pnt", "old");
             // 0640 differs from the 0644 that a new file commonly gets, so a file created afresh
             // instead of written in place would show.
             chmod("real/target.pnt", 0640);
             fs::create_symlink("real/target.pnt", "link.pnt");
         },
         Command::ExportPoints,
         "link.pnt",
         Outcome::Done,
         "Salvato correttamente",
         {"real/target.pnt"},
         [exported](Context& c) {
             // is_symlink looks at the link itself, while the read below follows the name of the
             // real file. Together they tell writing through the link from replacing it.
             if (!fs::is_symlink("link.pnt")) c.Fail("the link was replaced");
             if (testing::ReadWholeFile("real/target.pnt") != exported) c.Fail("the linked file was not written");
             struct stat info {};
             stat("real/target.pnt", &info);
             if ((info.st_mode & 07777) != 0640) c.Fail("the linked file lost its permissions");
         }},
        {"OverPrivateFile",
         [](Context&) {
             // Under this umask a file created with 0666 becomes 0644, so losing the private mode
             // cannot go unnoticed.
             umask(022);
             Write("private.pnt", "old");
             chmod("private.pnt", 0600);
         },
         Command::ExportPoints,
         "private.pnt",
         Outcome::Done,
         "Salvato correttamente",
         {"private.pnt"},
         [exported](Context& c) {
             struct stat info {};
             stat("private.pnt", &info);
             // The mask 07777 drops the file type and keeps the permission bits. The message
             // prints the whole mode in decimal: a plain file with 0644 shows as 33188.
             if ((info.st_mode & 07777) != 0600) c.Fail("the private file became " + std::to_string(info.st_mode));
             if (testing::ReadWholeFile("private.pnt") != exported) c.Fail("not written");
         }},
        {"OverFifoBeingRead",
         [](Context& c) {
             mkfifo("pipe.pnt", 0600);
             // The FIFO must exist before the reader opens it. The reader is there before the
             // export starts, which sets this row apart from the one where nobody reads.
             c.fifo = ReadFifo("pipe.pnt");
         },
         Command::ExportPoints,
         "pipe.pnt",
         Outcome::Done,
         "Salvato correttamente",
         {},
         [exported](Context& c) {
             // The reader's thread ends once the writer has closed its end. Joining it first makes
             // the received text complete and free to read from this thread.
             c.fifo->thread.join();
             if (c.fifo->received != exported) c.Fail("the FIFO's reader got \"" + c.fifo->received + "\"");
             struct stat info {};
             // lstat does not follow links, so a link put in the FIFO's place would be noticed
             // too.
             lstat("pipe.pnt", &info);
             if (!S_ISFIFO(info.st_mode)) c.Fail("the FIFO was replaced");
         }},
        {"OverFifoNobodyReads", [](Context&) { mkfifo("pipe.pnt", 0600); }, Command::ExportPoints, "pipe.pnt",
         Outcome::Refused, "pipe.pnt: è una FIFO che nessun programma sta leggendo"},
        {"OverDirectory", [](Context&) { fs::create_directory("out.wrl"); }, Command::ExportVrml, "out.wrl",
         Outcome::Refused, "out.wrl: è una cartella"},
        {"LongestFileName",
         [](Context&) {},
         Command::ExportPoints,
         std::string(251, 'n') + ".pnt",
         Outcome::Done,
         "Salvato correttamente",
         {std::string(251, 'n') + ".pnt"}},
        {"InterruptedBySignal",
         [](Context& c) {
             Write("kept.mdl", "old");
             LoadMany(c, 200000);
             c.store.triangles = {{0, 1, 2}};
             c.ui.hook = [](int, std::int64_t position, bool range) {
                 // The hook sees ranges as well as positions, and the range flag keeps a range
                 // from setting off the signal. Position 150000 lies inside the 200000 points, so
                 // the signal arrives while work is under way.
                 if (!range && position == 150000) raise(SIGTERM);
             };
         },
         Command::ExportModel, "kept.mdl", Outcome::EndedBySignal, ""},

        // ---- OFF, through pavio-batch ----
        // A model of points only is written with no faces, as its menu item allows.
        {"OffOfPointsOnly",
         [](Context& c) {
             Write("cloud.pnt", "3\n0 0 0\n1.5 0 0\n0 1 -2\n");
             c.batch = {"--import-points", "cloud.pnt", "--export-off", "cloud.off"};
         },
         Command::Batch,
         "",
         Outcome::Done,
         "Salvato correttamente",
         {"cloud.off"},
         [](Context& c) {
             // The counts are 3 vertices, 0 faces and 0 edges. Coordinates come back in short
             // form, 1.5 and not 1.500000 as in point files.
             if (testing::ReadWholeFile("cloud.off") != "OFF\n3 0 0\n0 0 0\n1.5 0 0\n0 1 -2\n")
                 c.Fail("the points were not written with no faces");
         },
         0},
        {"OffOverDirectory",
         [](Context& c) {
             Write("cloud.pnt", "3\n0 0 0\n1 0 0\n0 1 0\n");
             // The import has a valid file, so the refusal can only come from the export, whose
             // target name is taken by a directory.
             fs::create_directory("out.off");
             c.batch = {"--import-points", "cloud.pnt", "--export-off", "out.off"};
         },
         Command::Batch, "", Outcome::Refused, "out.off: è una cartella"},
    };
}

}  // namespace pavio::faults
