// What the fault-table rows arrange their faults with.
#include "tests/faults/FaultTable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <random>
#include <system_error>

#include "tests/support/Privileges.h"
#include "tests/support/TempDir.h"

namespace pavio::faults {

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

const std::string kTessFiles[3] = {"tri.node", "tri.1.node", "tri.1.ele"};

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

void ImportFile(Context& c, const std::string& name, const std::string& text, Command command) {
    Write(name, text);
    c.ui.AnswerOpen((c.dir / name).string());
    const bool imported = command == Command::ImportExchange ? c.doc.OnImportExchange() : c.doc.OnImportPoints();
    if (!imported) c.Fail("cannot import " + name + ": " + (c.ui.messages.empty() ? "" : c.ui.messages.back()));
}

const std::string kTetrahedronAndInside = "5\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n1 1 1\n";

void ExpectTheFirstFourPointsHull(Context& c) {
    std::vector<ModelTriangle> faces = c.store.triangles;
    bool firstFour = faces.size() == 4;
    for (const ModelTriangle& t : faces)
        firstFour = firstFour && t.vertexA < 4 && t.vertexB < 4 && t.vertexC < 4 && t.vertexA >= 0;
    if (!firstFour) c.Fail(std::to_string(faces.size()) + " triangles, not the hull of the first four points");
}

// The samples that HRBF writes, changed by `change` after they were written and before they are read back.
std::function<void(Context&)> OnceSamplesAreWritten(std::function<void()> change) {
    return [change](Context& c) {
        c.ui.closedHook = [change](WaitDialogKind kind) {
            if (kind == WaitDialogKind::HrbfSample) change();
        };
    };
}

// ---- helpers of the rows of HRBF's checks before its fitting ----

void LoadForHrbf(Context& c, const std::vector<ModelPoint>& points, float step) {
    BoundsTracker bounds;
    for (const ModelPoint& p : points) bounds.Add(p.x, p.y, p.z);
    c.store.LoadModel(points, {}, bounds, "hrbf.pnt", (c.dir / "hrbf.pnt").string(), true);
    c.store.modelChanged = c.store.resetViewPending = false;
    c.ui.hrbfAnswers.push_back([step](hrbf::HrbfParameters& params) {
        params.samplingStep = step;
        return true;
    });
}

void LimitAddressSpaceTo(Context& c, std::uint64_t bytes) {
    std::ifstream status("/proc/self/status");
    std::uint64_t mapped = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = mapped + bytes;
    if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) c.Fail("cannot limit the address space");
}

}  // namespace pavio::faults
