// The fault table's parts that its rows and its runner share: the fake person
// with hooks, the commands a row can run, a row's context and outcome, and the
// helpers rows arrange their faults with. Each area's rows are in a file of its
// own (ImportRows.cpp, ExportRows.cpp, ...); FaultTableTest.cpp runs them all.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/CPavio11Doc.h"
#include "tests/support/FakeUserInterface.h"

namespace pavio::faults {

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
    OpenDocument,  // the ".pvo" file read into the document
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

// How the test runner names a row.
inline void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// ---- helpers for arranging faults ----

void Write(const std::string& name, const std::string& text);
// The content of tests/data/faults/`name`.
std::string Fixture(const std::string& name);
// `text` over and over, to at least `bytes`.
std::string Repeated(const std::string& text, std::size_t bytes);
// Copies a fixture into the row's directory, where the command reads it.
std::function<void(Context&)> Given(const std::string& name);
void WithoutPermissionOverride(Context& c);
void LimitFileSize(rlim_t bytes);
// From here on no thread can be started in this process: clone fails as it
// does when the system has no thread left to give.
void RefuseNewThreads(Context& c);
std::vector<ModelPoint> ManyPoints(int n);
void LoadMany(Context& c, int n);
std::string PointFileOf(const std::vector<ModelPoint>& points);
std::unique_ptr<FifoReader> ReadFifo(const std::string& name);
void ExpectPoints(Context& c, std::size_t count);
// Leaves the current directory for a new one, and deletes it under the process's feet.
void StandInDeletedDirectory(Context& c);
// The files a 2D run writes in its working directory.
extern const std::string kTessFiles[3];
// A stand-in tetrahedralizer: a shell script run in the working directory.
void StandIn(Context& c, const std::string& body);
std::function<void(Context&)> StandInDoing(const std::string& body);
// What a stand-in writes when it has done its work: one tetrahedron of the four points, and its code.
extern const std::string kStandInSuccess;
// The files a 3D run writes in its working directory.
extern const std::vector<std::string> k3DFiles;
// The boundary of the one tetrahedron of the four points on screen.
void ExpectOneTetrahedron(Context& c);
// Once the stand-in has written its process number into "pid", it is killed a little later.
void KillStandInSoon(Context& c);
// Writes `text` to `name` in the row's directory and imports it as the person would, with `command`.
void ImportFile(Context& c, const std::string& name, const std::string& text, Command command = Command::ImportPoints);
// The five points of a tetrahedron and one inside it, as a point file: the
// boundary of their tetrahedralization is the four faces of the first four.
extern const std::string kTetrahedronAndInside;
// The boundary of the tetrahedron of the first four points on screen, whatever the others.
void ExpectTheFirstFourPointsHull(Context& c);
// The samples that HRBF writes, changed by `change` after they were written and before they are read back.
std::function<void(Context&)> OnceSamplesAreWritten(std::function<void()> change);

// ---- the rows of each area, in the order the table runs them ----

std::vector<Row> ImportRows();
std::vector<Row> ExportRows();
std::vector<Row> WorkingDirectoryRows();
std::vector<Row> Tess3DRows();
std::vector<Row> HrbfRows();
std::vector<Row> SystemRows();

// ---- helpers of the rows of HRBF's checks before its fitting ----

// Loads `points` as the model on screen, its box theirs, and answers HRBF's
// settings with the defaults and `step`.
void LoadForHrbf(Context& c, const std::vector<ModelPoint>& points, float step);
// Limits this process's address space to what it maps now and `bytes` more.
void LimitAddressSpaceTo(Context& c, std::uint64_t bytes);

}  // namespace pavio::faults
