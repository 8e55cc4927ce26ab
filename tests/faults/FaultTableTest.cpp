// The fault table: every bad input and every fault of the disk, the working
// directory or the system that Pavio has been tried against, one row each,
// and one runner that holds every row to the same promise: the command ends
// with a message in Italian (or does its work, where the row says so), the
// store is as it was, no file is damaged or left behind, and the process
// neither ends nor hangs.
//
// Adding a row: name it, arrange the fault in the row's fresh directory
// (`arrange` runs there, in a process of the row's own, so it may take away
// permissions, limits or threads), say which command meets it and with which
// file, and what Pavio must do: Refused with a part of the message, or Done,
// with the files the command is to write. A reader that lands later adds its
// command to Command and its rows to the table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "model/CPavio11Doc.h"
#include "tess2d/Pipeline.h"
#include "tests/batch/BatchRun.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/Privileges.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

namespace fs = std::filesystem;

// ---- what a row's command meets its fault with ----

// The fake person, with hooks run as a waiting dialog's bar moves or gets its
// range, as it gets a text or is refreshed, and as it closes.
class HookedInterface : public testing::FakeUserInterface {
public:
    std::function<void(int bar, std::int64_t value, bool range)> hook;
    std::function<void(int control, std::string_view text)> textHook;
    std::function<void()> refreshHook;
    std::function<void(WaitDialogKind)> closedHook;

    std::unique_ptr<WaitDialog> OpenWaitDialog(WaitDialogKind kind) override {
        class Hooked : public WaitDialog {
        public:
            Hooked(std::unique_ptr<WaitDialog> inner, HookedInterface& ui, WaitDialogKind kind)
                : m_inner(std::move(inner)), m_ui(ui), m_kind(kind) {}
            ~Hooked() override {
                m_inner.reset();
                if (m_ui.closedHook) m_ui.closedHook(m_kind);
            }
            void SetText(int control, std::string_view text) override {
                m_inner->SetText(control, text);
                if (m_ui.textHook) m_ui.textHook(control, text);
            }
            void SetRange(int bar, std::int64_t count) override {
                m_inner->SetRange(bar, count);
                if (m_ui.hook) m_ui.hook(bar, count, true);
            }
            void SetPos(int bar, std::int64_t position) override {
                m_inner->SetPos(bar, position);
                if (m_ui.hook) m_ui.hook(bar, position, false);
            }
            void Refresh() override {
                m_inner->Refresh();
                if (m_ui.refreshHook) m_ui.refreshHook();
            }

        private:
            std::unique_ptr<WaitDialog> m_inner;
            HookedInterface& m_ui;
            WaitDialogKind m_kind;
        };
        return std::make_unique<Hooked>(FakeUserInterface::OpenWaitDialog(kind), *this, kind);
    }
};

enum class Command {
    ImportPoints,
    ImportModel,
    ImportVrml,
    ImportExchange,  // PLY, OBJ, STL, XYZ, LAS by the file's extension
    ExportPoints,
    ExportModel,
    ExportVrml,
    Tess2D,
    Tess3D,  // with Pavio's tetrahedralizer unless the row starts a stand-in
    Hrbf,
    Batch,
};

// A reader that drains a FIFO on a thread of its own until its writer is done.
struct FifoReader {
    std::string received;
    std::thread thread;
    ~FifoReader() {
        if (thread.joinable()) thread.join();
    }
};

struct Context {
    fs::path dir;  // the row's own directory, where it starts
    ModelStore store;
    HookedInterface ui;
    CPavio11Doc doc{store, ui};
    std::vector<std::string> batch;  // the command line of a Batch row
    std::unique_ptr<FifoReader> fifo;
    std::vector<ModelPoint> expectedPoints;        // what the command must read, where the row knows it
    std::vector<ModelTriangle> expectedTriangles;  // what the command must make
    std::vector<std::string> failures;
    std::thread helper;  // what the row runs beside the command (a killer, say), joined once it is done

    ~Context() {
        if (helper.joinable()) helper.join();
    }
    void Fail(const std::string& what) { failures.push_back(what); }
};

enum class Outcome {
    Refused,        // the command fails with a message: the store and every file as they were
    Done,           // the command does its work
    EndedBySignal,  // a signal ends the process (as the row meant it to): nothing is left behind
};

struct Row {
    const char* name;
    std::function<void(Context&)> arrange;
    Command command;
    std::string file;  // what the file dialog answers (Import, Export), relative to the row's directory
    Outcome outcome;
    std::string message;  // a part of the message shown (or of pavio-batch's stderr); {dir} is the row's directory
    std::vector<std::string> writes = {};      // files the command may change, relative to the row's directory
    std::function<void(Context&)> check = {};  // more to hold once the command is done
    int batchStatus = 1;                       // what a Batch row must end with
};

// ---- the state a command may damage ----

struct Entry {
    std::string kind;  // "file", "dir", "link -> target", "fifo", ...
    mode_t mode = 0;
    uid_t uid = 0;
    std::size_t hash = 0;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> Files(const fs::path& root) {
    std::map<std::string, Entry> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0) continue;
        Entry e{"other", info.st_mode & 07777, info.st_uid, 0};
        if (S_ISREG(info.st_mode)) {
            e.kind = "file";
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            e.hash = std::hash<std::string>()(text.str()) ^ static_cast<std::size_t>(info.st_size);
        } else if (S_ISDIR(info.st_mode)) {
            e.kind = "dir";
        } else if (S_ISLNK(info.st_mode)) {
            e.kind = "link -> " + fs::read_symlink(it->path(), ec).string();
        } else if (S_ISFIFO(info.st_mode)) {
            e.kind = "fifo";
        }
        files[it->path().lexically_relative(root).string()] = e;
    }
    return files;
}

struct StoreState {
    explicit StoreState(const ModelStore& s)
        : points(s.points),
          triangles(s.triangles),
          filtered(s.filteredPoints),
          fileName(s.fileName),
          filePath(s.filePath),
          flags{s.useFiltered, s.dataLoaded, s.pointsOnly, s.modelChanged, s.resetViewPending},
          bounds{s.bboxMin, s.bboxMax, s.centre} {}
    bool operator==(const StoreState&) const = default;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::vector<ModelPoint> filtered;
    std::string fileName, filePath;
    std::vector<bool> flags;
    std::vector<Vec3f> bounds;
};

// The C library's own texts, which must never reach the person; what a
// message quotes of a file (between quotes) is the file's.
std::string EnglishIn(const std::string& message) {
    std::string own;
    bool quoted = false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (quoted && message[i] == '\\') ++i;
        else if (message[i] == '"') quoted = !quoted;
        else if (!quoted) own += message[i];
    }
    for (int e = 1; e < 134; ++e) {
        const std::string text = std::strerror(e);
        if (text.rfind("Unknown error", 0) != 0 && own.find(text) != std::string::npos) return text;
    }
    return {};
}

// A model on screen before the command: a failed command must leave all of it.
void LoadPreviousModel(ModelStore& store) {
    store.points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 1}};
    store.triangles = {{0, 1, 2}, {1, 3, 2}};
    store.filteredPoints = store.points;
    BoundsTracker bounds;
    for (const ModelPoint& p : store.points) bounds.Add(p.x, p.y, p.z);
    bounds.Store(store);
    store.SetCurrentFile("before.mdl", "/before/before.mdl");
    store.dataLoaded = true;
    store.useFiltered = true;
}

bool RunCommand(Context& c, const Row& row) {
    const std::string path = (c.dir / row.file).string();  // an absolute file stays as it is
    const ChosenFile chosen{fs::path(path).filename().string(), path};
    auto chooseOpen = [&] { c.ui.openAnswers.push_back(chosen); };
    auto chooseSave = [&] { c.ui.saveAnswers.push_back(chosen); };
    switch (row.command) {
        case Command::ImportPoints: chooseOpen(); return c.doc.OnImportPoints();
        case Command::ImportModel: chooseOpen(); return c.doc.OnImportModel();
        case Command::ImportVrml: chooseOpen(); return c.doc.OnImportVrml();
        case Command::ImportExchange: chooseOpen(); return c.doc.OnImportExchange();
        case Command::ExportPoints: chooseSave(); return c.doc.OnExportPoints();
        case Command::ExportModel: chooseSave(); return c.doc.OnExportModel();
        case Command::ExportVrml: chooseSave(); return c.doc.OnExportVrml();
        case Command::Tess2D: return c.doc.OnTessellation2D();
        case Command::Tess3D: return c.doc.OnTessellation3D();
        case Command::Hrbf: return c.doc.OnHrbf();
        case Command::Batch: {
            const testing::BatchRun run = testing::RunPavioBatch(c.batch);
            c.ui.messages.push_back(run.err);
            if (run.status != row.batchStatus)
                c.Fail("pavio-batch ended with " + std::to_string(run.status) + ", not " +
                       std::to_string(row.batchStatus));
            return run.status == 0;
        }
    }
    return false;
}

bool Allowed(const std::string& path, const std::vector<std::string>& writes) {
    for (const std::string& w : writes)
        if (path == w) return true;
    return false;
}

// In the row's own process: arrange, run, check. Returns what went wrong.
std::vector<std::string> RunRow(const Row& row, const fs::path& dir) {
    Context c;
    c.dir = dir;
    c.doc.tetrahedralizerProgram = PAVIO_DEWALL;
    LoadPreviousModel(c.store);
    c.store.modelChanged = c.store.resetViewPending = false;
    row.arrange(c);
    const StoreState storeBefore(c.store);
    const auto filesBefore = Files(dir);

    const bool done = RunCommand(c, row);
    if (c.helper.joinable()) c.helper.join();

    const auto filesAfter = Files(dir);
    for (const auto& [path, entry] : filesAfter) {
        if (path.find(".pavio-") != std::string::npos) c.Fail("a temporary file left behind: " + path);
        const auto before = filesBefore.find(path);
        if (before == filesBefore.end() ? !Allowed(path, row.writes)
                                        : !(before->second == entry) && !Allowed(path, row.writes))
            c.Fail("a file made or changed that the command was not to write: " + path + " (" + entry.kind + ")");
    }
    for (const auto& [path, entry] : filesBefore)
        if (!filesAfter.count(path) && entry.kind != "dir") c.Fail("a file gone: " + path);

    const std::string message = c.ui.messages.empty() ? std::string() : c.ui.messages.back();
    if (c.ui.messages.size() > 1) c.Fail("more than one message");
    std::string expected = row.message;
    if (const std::size_t at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, dir.string());
    if (!expected.empty() && message.find(expected) == std::string::npos)
        c.Fail("the message \"" + message + "\" does not hold \"" + expected + "\"");
    if (const std::string english = EnglishIn(message); !english.empty())
        c.Fail("the message holds the system's English \"" + english + "\": " + message);
    if (row.outcome == Outcome::Refused) {
        if (done) c.Fail("the command did its work");
        if (message.empty()) c.Fail("no message");
        if (!(StoreState(c.store) == storeBefore)) c.Fail("the store changed");
    } else if (row.outcome == Outcome::Done && !done) {
        c.Fail("the command failed: " + message);
    }
    if (c.ui.waitCursorDepth != 0 || c.ui.openWaitDialogs != 0) c.Fail("a wait cursor or dialog left");
    if (row.check) row.check(c);
    return c.failures;
}

// ---- helpers for arranging faults ----

void Write(const std::string& name, const std::string& text) { testing::WriteWholeFile(name, text); }

// `text` over and over, to at least `bytes`.
std::string Repeated(const std::string& text, std::size_t bytes) {
    std::string all;
    while (all.size() < bytes) all += text;
    return all;
}

std::string Fixture(const std::string& name) { return testing::ReadWholeFile(PAVIO_TEST_DATA "/faults/" + name); }

// Copies a fixture into the row's directory, where the command reads it.
std::function<void(Context&)> Given(const std::string& name) {
    return [name](Context&) { Write(name, Fixture(name)); };
}

void WithoutPermissionOverride(Context& c) {
    if (!testing::DropPermissionOverride()) c.Fail("cannot take away the power to ignore permissions");
}

void LimitFileSize(rlim_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// From here on no thread can be started in this process: clone fails as it
// does when the system has no thread left to give.
void RefuseNewThreads(Context& c) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        c.Fail("cannot refuse threads");
    try {
        std::thread([] {}).join();
        c.Fail("a thread could still be started");
    } catch (const std::system_error&) {}
}

std::vector<ModelPoint> ManyPoints(int n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    std::vector<ModelPoint> points(static_cast<std::size_t>(n));
    for (ModelPoint& p : points) p = {coordinate(rng), coordinate(rng), coordinate(rng)};
    return points;
}

void LoadMany(Context& c, int n) {
    c.store.points = ManyPoints(n);
    c.store.triangles.clear();
    c.store.useFiltered = false;
    c.store.pointsOnly = true;
}

std::string PointFileOf(const std::vector<ModelPoint>& points) {
    std::string text = std::to_string(points.size()) + "\n";
    for (const ModelPoint& p : points)
        text += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    return text;
}

std::unique_ptr<FifoReader> ReadFifo(const std::string& name) {
    auto reader = std::make_unique<FifoReader>();
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
    reader->thread = std::thread([reader = reader.get(), fd] {
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, -1);
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) reader->received.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 && (p.revents & POLLHUP)) break;
        }
        close(fd);
    });
    return reader;
}

void ExpectPoints(Context& c, std::size_t count) {
    if (c.store.points.size() != count) c.Fail(std::to_string(c.store.points.size()) + " points imported");
}

// Leaves the current directory for a new one, and deletes it under the process's feet.
void StandInDeletedDirectory(Context& c) {
    fs::create_directory("gone");
    if (chdir("gone") != 0 || rmdir("../gone") != 0) c.Fail("cannot delete the current directory");
}

const std::string kTessFiles[] = {"tri.node", "tri.1.node", "tri.1.ele"};

// A stand-in tetrahedralizer: a shell script run in the working directory.
void StandIn(Context& c, const std::string& body) {
    Write("stand-in.sh", "#!/bin/sh\n" + body + "\n");
    chmod("stand-in.sh", 0755);
    c.doc.tetrahedralizerProgram = (c.dir / "stand-in.sh").string();
}
std::function<void(Context&)> StandInDoing(const std::string& body) {
    return [body](Context& c) { StandIn(c, body); };
}
// What a stand-in writes when it has done its work: one tetrahedron of the four points, and its code.
const std::string kStandInSuccess = "printf '1\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp";

// The files a 3D run writes in its working directory.
const std::vector<std::string> k3DFiles = {"swap.tmp", "dataset.tmp", "result.ttr"};

// The boundary of the one tetrahedron of the four points on screen.
void ExpectOneTetrahedron(Context& c) {
    if (c.store.triangles != std::vector<ModelTriangle>{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}})
        c.Fail(std::to_string(c.store.triangles.size()) + " triangles, not the faces of one tetrahedron");
}

// Once the stand-in has written its process number into "pid", it is killed a little later.
void KillStandInSoon(Context& c) {
    c.helper = std::thread([] {
        for (int i = 0; i < 6000; ++i) {
            std::ifstream in("pid");
            int pid = 0;
            if (in >> pid && pid > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(pid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

// The samples that HRBF writes, changed by `change` after they were written and before they are read back.
std::function<void(Context&)> OnceSamplesAreWritten(std::function<void()> change) {
    return [change](Context& c) {
        c.ui.closedHook = [change](WaitDialogKind kind) {
            if (kind == WaitDialogKind::HrbfSample) change();
        };
    };
}

std::vector<Row> Table() {
    const std::string exported =
        "4\n0.000000 0.000000 0.000000\n4.000000 0.000000 0.000000\n"
        "0.000000 4.000000 0.000000\n4.000000 4.000000 1.000000\n";
    std::vector<Row> rows = {
        // ---- files to import ----
        {"MissingFile", [](Context&) {}, Command::ImportPoints, "missing.pnt", Outcome::Refused,
         "Errore!! Impossibile aprire il file di punti richiesto\n"},
        {"Directory", [](Context&) { fs::create_directory("folder.mdl"); }, Command::ImportModel, "folder.mdl",
         Outcome::Refused, "folder.mdl: è una cartella"},
        {"UnreadableFile",
         [](Context& c) {
             Write("secret.pnt", "1\n0 0 0\n");
             chmod("secret.pnt", 0);
             WithoutPermissionOverride(c);
         },
         Command::ImportPoints, "secret.pnt", Outcome::Refused, "secret.pnt: permesso negato"},
        {"EndlessDevice", [](Context&) {}, Command::ImportPoints, "/dev/zero", Outcome::Refused,
         "/dev/zero: non è un file regolare: è un dispositivo a caratteri"},
        {"FifoWithoutWriter", [](Context&) { mkfifo("pipe.wrl", 0600); }, Command::ImportVrml, "pipe.wrl",
         Outcome::Refused, "pipe.wrl: non è un file regolare: è una FIFO"},
        {"NulBytePoints", Given("nul.pnt"), Command::ImportPoints, "nul.pnt", Outcome::Refused,
         "alla riga 3: atteso la coordinata y di un punto (un numero), trovato \"0\\x00\""},
        {"NulByteVrml", Given("nul.wrl"), Command::ImportVrml, "nul.wrl", Outcome::Refused,
         "alla riga 4: attese le tre coordinate di un punto, trovato \"1 0\\x00 0,\""},
        {"VeryLongLinePoints",
         [](Context&) { Write("long.pnt", "3 " + std::string(3 << 20, ' ') + "0 0 0 1 0 0 0 1 0"); },
         Command::ImportPoints,
         "long.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineVrml",
         [](Context&) {
             Write("long.wrl", "#VRML V2.0 utf8\n#" + std::string(3 << 20, 'x') + "\n" + Fixture("hex.wrl").substr(16));
         },
         Command::ImportVrml,
         "long.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongToken",
         [](Context&) { Write("token.pnt", "1\n" + std::string(2 << 20, '7') + " 0 0\n"); },
         Command::ImportPoints,
         "token.pnt",
         Outcome::Refused,
         "alla riga 2: atteso la coordinata x di un punto (un numero finito, al più 3.4e38 in valore assoluto), "
         "trovato \"7777777777777777777777777777777777777777...\"",
         {},
         [](Context& c) {
             if (c.ui.messages.back().size() > 300) c.Fail("the message shows the whole token");
         }},
        // A count of 0 before a megabyte of text: the empty lists must not be read as threads read long ones.
        {"ZeroPointsThenAMegabyte",
         [](Context&) { Write("zero.pnt", "0\n" + Repeated("1 2 3\n", 1 << 20)); },
         Command::ImportPoints,
         "zero.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 0); }},
        {"ZeroTrianglesThenAMegabyte",
         [](Context&) { Write("zero.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n0\n" + Repeated("0 1 2\n", 1 << 20)); },
         Command::ImportModel,
         "zero.mdl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (!c.store.triangles.empty()) c.Fail("triangles read after a count of 0");
         }},
        {"NoFinalLineEndPoints",
         Given("no-final-line-end.pnt"),
         Command::ImportPoints,
         "no-final-line-end.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"NoFinalLineEndModel",
         Given("no-final-line-end.mdl"),
         Command::ImportModel,
         "no-final-line-end.mdl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"NoFinalLineEndVrml",
         Given("no-final-line-end.wrl"),
         Command::ImportVrml,
         "no-final-line-end.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"BomPoints", Given("bom.pnt"), Command::ImportPoints, "bom.pnt", Outcome::Refused,
         "riga 1: atteso il numero dei punti (un numero intero), trovato \"<U+FEFF>3\" (il file inizia con il segno "
         "BOM"},
        {"BomVrml", Given("bom.wrl"), Command::ImportVrml, "bom.wrl", Outcome::Refused,
         "trovato \"<U+FEFF>#VRML V2.0 utf8\" (il file inizia con il segno BOM"},
        {"CrOnlyLineEndsPoints",
         Given("cr-only.pnt"),
         Command::ImportPoints,
         "cr-only.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"CrOnlyLineEndsVrml",
         Given("cr-only.wrl"),
         Command::ImportVrml,
         "cr-only.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"HugeCountInTwentyBytes",
         Given("huge-count.pnt"),
         Command::ImportPoints,
         "huge-count.pnt",
         Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere",
         {},
         [](Context& c) {
             rusage usage{};
             getrusage(RUSAGE_SELF, &usage);
             if (usage.ru_maxrss > 1 << 20) c.Fail("more than 1 GiB of memory used");  // kilobytes
         }},
        {"HugeTriangleCount", Given("huge-triangle-count.mdl"), Command::ImportModel, "huge-triangle-count.mdl",
         Outcome::Refused, "il numero dei triangoli (2000000000) è maggiore di quanto il file possa contenere"},
        {"NotANumberCoordinate", Given("nan.pnt"), Command::ImportPoints, "nan.pnt", Outcome::Refused,
         "nan.pnt non è valido alla riga 3: atteso la coordinata x di un punto (un numero finito"},
        {"InfiniteCoordinate", Given("inf.pnt"), Command::ImportPoints, "inf.pnt", Outcome::Refused,
         "inf.pnt non è valido alla riga 3: atteso la coordinata y di un punto (un numero finito"},
        {"CoordinateBeyondFloat", Given("beyond-float.mdl"), Command::ImportModel, "beyond-float.mdl", Outcome::Refused,
         "alla riga 3: atteso la coordinata z di un punto (un numero finito"},
        {"NotANumberVrml", Given("nan.wrl"), Command::ImportVrml, "nan.wrl", Outcome::Refused,
         "nan.wrl non è valido alla riga 5: attese tre coordinate, ognuna un numero finito"},
        {"HexadecimalPoints",
         Given("hex.pnt"),
         Command::ImportPoints,
         "hex.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             if (c.store.points.size() != 3 || c.store.points[1].x != 8 || c.store.points[2].y != 3)
                 c.Fail("hexadecimal floats read wrongly");
         }},
        {"HexadecimalVrml",
         Given("hex.wrl"),
         Command::ImportVrml,
         "hex.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             if (c.store.points.size() != 3 || c.store.points[1].x != 8 || c.store.points[2].y != 3)
                 c.Fail("hexadecimal floats read wrongly");
         }},
        {"FileCutShortWhileRead",
         [](Context& c) {
             Write("shrinking.pnt", PointFileOf(ManyPoints(60000)));
             c.ui.hook = [](int, std::int64_t, bool range) {
                 if (range) truncate("shrinking.pnt", 4096);
             };
         },
         Command::ImportPoints,
         "shrinking.pnt",
         Outcome::Refused,
         "è stato accorciato mentre veniva letto",
         {"shrinking.pnt"}},

        // ---- exchange files to import (PLY, OBJ, STL, XYZ, LAS) ----
        {"NulBytePly", Given("nul.ply"), Command::ImportExchange, "nul.ply", Outcome::Refused,
         "nul.ply non è valido alla riga 11: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        {"NulByteObj", Given("nul.obj"), Command::ImportExchange, "nul.obj", Outcome::Refused,
         "nul.obj non è valido alla riga 2: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        // A damaged line is no statement to skip: the vertices after it would be numbered wrongly.
        {"NulByteObjKeyword", Given("nul-keyword.obj"), Command::ImportExchange, "nul-keyword.obj", Outcome::Refused,
         "nul-keyword.obj non è valido alla riga 2: atteso un comando OBJ (v, f, vt, ...), trovato \"\\x00v\""},
        {"NulByteStl", Given("nul.stl"), Command::ImportExchange, "nul.stl", Outcome::Refused,
         "nul.stl non è valido alla riga 5: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        {"NulByteXyz", Given("nul.xyz"), Command::ImportExchange, "nul.xyz", Outcome::Refused,
         "nul.xyz non è valido alla riga 2: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        {"VeryLongLinePly",
         [](Context&) {
             const std::string ply = Fixture("no-final-line-end.ply");
             Write("long.ply", "ply\ncomment " + std::string(3 << 20, 'x') + ply.substr(3) + "\n");
         },
         Command::ImportExchange,
         "long.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineObj",
         [](Context&) { Write("long.obj", "# " + std::string(3 << 20, 'x') + "\n" + Fixture("bom.obj").substr(3)); },
         Command::ImportExchange,
         "long.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineStl",
         [](Context&) { Write("long.stl", "solid " + std::string(3 << 20, 's') + Fixture("bom.stl").substr(10)); },
         Command::ImportExchange,
         "long.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineXyz",
         [](Context&) { Write("long.xyz", "0 0 0" + std::string(3 << 20, ' ') + "7\n1 0 0\n0 1 0\n"); },
         Command::ImportExchange,
         "long.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"NoFinalLineEndPly",
         Given("no-final-line-end.ply"),
         Command::ImportExchange,
         "no-final-line-end.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        // Other programs may write one: it is no part of the text.
        {"BomPly",
         Given("bom.ply"),
         Command::ImportExchange,
         "bom.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"CrOnlyLineEndsPly",
         Given("cr-only.ply"),
         Command::ImportExchange,
         "cr-only.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"NoFinalLineEndObj",
         Given("no-final-line-end.obj"),
         Command::ImportExchange,
         "no-final-line-end.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        // Other programs may write one: it is no part of the text.
        {"BomObj",
         Given("bom.obj"),
         Command::ImportExchange,
         "bom.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"CrOnlyLineEndsObj",
         Given("cr-only.obj"),
         Command::ImportExchange,
         "cr-only.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"NoFinalLineEndStl",
         Given("no-final-line-end.stl"),
         Command::ImportExchange,
         "no-final-line-end.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        // Other programs may write one: it is no part of the text.
        {"BomStl",
         Given("bom.stl"),
         Command::ImportExchange,
         "bom.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"CrOnlyLineEndsStl",
         Given("cr-only.stl"),
         Command::ImportExchange,
         "cr-only.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"NoFinalLineEndXyz",
         Given("no-final-line-end.xyz"),
         Command::ImportExchange,
         "no-final-line-end.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        // Other programs may write one: it is no part of the text.
        {"BomXyz",
         Given("bom.xyz"),
         Command::ImportExchange,
         "bom.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"CrOnlyLineEndsXyz",
         Given("cr-only.xyz"),
         Command::ImportExchange,
         "cr-only.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"HugeCountBinaryPly", Given("huge-count-binary.ply"), Command::ImportExchange, "huge-count-binary.ply",
         Outcome::Refused, "riga 3: il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        {"HugeCountStl", Given("huge-count.stl"), Command::ImportExchange, "huge-count.stl", Outcome::Refused,
         "il numero dei triangoli (2000000000) è maggiore di quanto il file possa contenere"},
        {"HugeCountLas", Given("huge-count.las"), Command::ImportExchange, "huge-count.las", Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},

        // ---- files to export ----
        {"FullDevice",
         [](Context&) {},
         Command::ExportPoints,
         "/dev/full",
         Outcome::Refused,
         "Errore!! Scrittura del file\n /dev/full\nnon riuscita (spazio esaurito sul dispositivo)",
         {},
         [](Context& c) {
             struct stat info {};
             if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) c.Fail("/dev/full is no longer a device");
         }},
        {"FileSizeLimit",
         [](Context& c) {
             Write("kept.mdl", "old");
             LoadMany(c, 20000);
             c.store.triangles = {{0, 1, 2}};
             LimitFileSize(4096);
         },
         Command::ExportModel, "kept.mdl", Outcome::Refused,
         "non riuscita (file troppo grande (limite della dimensione dei file superato)): il file non è stato "
         "salvato"},
        {"DirectoryWithoutWritePermission",
         [](Context& c) {
             fs::create_directory("locked");
             chmod("locked", 0555);
             WithoutPermissionOverride(c);
         },
         Command::ExportPoints, "locked/new.pnt", Outcome::Refused,
         "Errore!! Non riesco ad aprire il file\n {dir}/locked/new.pnt: permesso negato"},
        {"ReadOnlyFile",
         [](Context& c) {
             Write("ro.pnt", "old");
             chmod("ro.pnt", 0444);
             WithoutPermissionOverride(c);
         },
         Command::ExportPoints, "ro.pnt", Outcome::Refused, "ro.pnt: permesso negato"},
        {"ThroughSymbolicLink",
         [](Context&) {
             fs::create_directory("real");
             Write("real/target.pnt", "old");
             chmod("real/target.pnt", 0640);
             fs::create_symlink("real/target.pnt", "link.pnt");
         },
         Command::ExportPoints,
         "link.pnt",
         Outcome::Done,
         "Salvato correttamente",
         {"real/target.pnt"},
         [exported](Context& c) {
             if (!fs::is_symlink("link.pnt")) c.Fail("the link was replaced");
             if (testing::ReadWholeFile("real/target.pnt") != exported) c.Fail("the linked file was not written");
             struct stat info {};
             stat("real/target.pnt", &info);
             if ((info.st_mode & 07777) != 0640) c.Fail("the linked file lost its permissions");
         }},
        {"OverPrivateFile",
         [](Context&) {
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
             if ((info.st_mode & 07777) != 0600) c.Fail("the private file became " + std::to_string(info.st_mode));
             if (testing::ReadWholeFile("private.pnt") != exported) c.Fail("not written");
         }},
        {"OverFifoBeingRead",
         [](Context& c) {
             mkfifo("pipe.pnt", 0600);
             c.fifo = ReadFifo("pipe.pnt");
         },
         Command::ExportPoints,
         "pipe.pnt",
         Outcome::Done,
         "Salvato correttamente",
         {},
         [exported](Context& c) {
             c.fifo->thread.join();
             if (c.fifo->received != exported) c.Fail("the FIFO's reader got \"" + c.fifo->received + "\"");
             struct stat info {};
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
                 if (!range && position == 150000) raise(SIGTERM);
             };
         },
         Command::ExportModel, "kept.mdl", Outcome::EndedBySignal, ""},

        // ---- the working directory and the exchange files ----
        {"WorkingDirectoryMissing", [](Context& c) { c.doc.workingDirectory = "missing"; }, Command::Tess2D, "",
         Outcome::Refused, "ERRORE!! Non posso aprire il file tri.node\nmissing/tri.node: file o cartella inesistente"},
        {"WorkingDirectoryReadOnly",
         [](Context& c) {
             fs::create_directory("work");
             chmod("work", 0555);
             c.doc.workingDirectory = "work";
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
             c.ui.hook = [](int, std::int64_t, bool) { rmdir("work"); };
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
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: è una FIFO che nessun programma"},
        {"ElementFileIsDirectory",
         [](Context&) { fs::create_directory("tri.1.ele"); },
         Command::Tess2D,
         "",
         Outcome::Refused,
         "  Error:  Cannot create file tri.1.ele: è una cartella",
         {"tri.node"}},
        {"ExchangeFilesPastFileSizeLimit",
         [](Context& c) {
             LoadMany(c, 20000);
             LimitFileSize(4096);
         },
         Command::Tess2D, "", Outcome::Refused,
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: file troppo grande"},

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
    };
    return rows;
}

// ---- the runner ----

// Rows whose arrange takes away what the process needs to check for leaks at its end.
bool EndsWithoutLeakCheck(const std::string& name) { return name.rfind("NoThread", 0) == 0; }

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class FaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(FaultTable, EndsWithAMessageAndDamagesNothing) {
    const Row& row = GetParam();
    testing::ScopedTempDir dir;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        alarm(120);  // a hang ends the row as killed by SIGALRM
        std::string report;
        for (const std::string& f : RunRow(row, dir.path())) report += f + "\n";
        const ssize_t written = write(pipeFds[1], report.data(), report.size());
        close(pipeFds[1]);
        const int status = written == static_cast<ssize_t>(report.size()) && report.empty() ? 0 : 1;
        if (EndsWithoutLeakCheck(row.name)) _exit(status);
        std::exit(status);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (row.outcome == Outcome::EndedBySignal) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status << "\n" << report;
        // Nothing is left of the file being written, and the old one is whole.
        for (const auto& [path, entry] : Files(dir.path()))
            EXPECT_EQ(path.find(".pavio-"), std::string::npos) << "a temporary file left behind: " << path;
        EXPECT_EQ(testing::ReadWholeFile(dir.File("kept.mdl")), "old");
        return;
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "the process ended by signal " << WTERMSIG(status)
                                      << (WTERMSIG(status) == SIGALRM ? " (it hung)" : "") << "\n"
                                      << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(Table()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pavio
