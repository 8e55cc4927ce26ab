// Fuzz target: the tetrahedralizer on any dataset, with options the input's
// hash chooses: it writes exactly one code into "swap.tmp", with the status
// that goes with it; a success leaves "result.ttr" that Pavio reads back with
// every index inside the dataset, four distinct points a tetrahedron; a
// dataset it cannot read is one that Pavio's own point import refuses too
// (Pavio hands its point files over as they are), and one it reads has the
// very points of that import. What it says on stderr is in Italian.
// Seeds: tests/data/tess3d/*.pnt tests/data/faults/*.pnt
// Links: pavio_dewall
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tess3d/HandshakeFile.h"
#include "tess3d/TetrahedraFile.h"
#include "tess3d/dewall/DewallCommand.h"
#include "tess3d/dewall/DewallFiles.h"

namespace {

using namespace pavio;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SamePoints(const std::vector<ModelPoint>& a, const std::vector<ModelPoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].x, &b[i].x, sizeof(float)) != 0 || std::memcmp(&a[i].y, &b[i].y, sizeof(float)) != 0 ||
            std::memcmp(&a[i].z, &b[i].z, sizeof(float)) != 0)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Scratch scratch;
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    scratch.Clear();
    scratch.Write("dataset.tmp", data, size);
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;

    std::vector<std::string> args;
    if (hash & 1) args.insert(args.end(), {"-u", std::to_string((hash >> 1) % 102)});
    if (hash & 256) args.push_back("-c");
    if (hash & 512) args.push_back("-t");
    args.push_back(scratch.File("dataset.tmp"));
    args.push_back(scratch.File("result.ttr"));
    const std::string errPath = scratch.File("err.txt");
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    fuzz::Check(err != nullptr, "no file for stderr");
    const int status = dewall::RunDewall(args, nowhere, err, false);
    std::fclose(err);

    const auto code = tess3d::ReadHandshake(scratch.File(tess3d::kHandshakeFile));
    fuzz::Check(code.has_value() && *code != tess3d::kPendingCode, "no code written");
    fuzz::Check(status == (*code > 0 ? 0 : 1), "a status that does not go with the code");
    static const std::set<int> kCodes = {1, 0, -101, -102, -105, -106, -107};
    fuzz::Check(kCodes.count(*code) == 1, "a code dewall does not know: " + std::to_string(*code));
    const std::string said = ReadAll(errPath);
    fuzz::Check((*code > 0) == said.empty(), "a reason without a fault, or a fault without its reason");
    if (!said.empty()) {
        fuzz::Check(said.rfind("dewall: codice " + std::to_string(*code) + ": ", 0) == 0 && said.back() == '\n',
                    "a reason not in the form of dewall's: " + said);
        fuzz::CheckMessage(said);
    }

    // The same file through Pavio's point import.
    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    // dewall reads the dataset as it stands; a point import would take a global shift off large coordinates.
    store.shiftChoice.mode = ShiftChoice::Mode::Off;
    const bool imported = fuzz::Import(doc, ui, fuzz::Format::Points, scratch.File("dataset.tmp"));
    fuzz::Check(imported == (*code != -107), "dewall and Pavio disagree on whether this is a point file: " +
                                                 (ui.messages.empty() ? said : ui.messages[0]));
    if (!imported) return 0;
    const std::vector<ModelPoint> points = dewall::ReadDataset(scratch.File("dataset.tmp"));
    fuzz::Check(SamePoints(points, store.points), "dewall reads other points than Pavio");

    if (*code <= 0) return 0;
    const auto count = static_cast<std::int32_t>(points.size());
    const auto tetrahedra = tess3d::ReadTetrahedraFile(scratch.File("result.ttr"), count, nullptr);
    fuzz::Check(tetrahedra.has_value() && !tetrahedra->empty(), "a success without tetrahedra");
    for (const tess3d::Tetrahedron& t : *tetrahedra)
        fuzz::Check(t[0] != t[1] && t[0] != t[2] && t[0] != t[3] && t[1] != t[2] && t[1] != t[3] && t[2] != t[3],
                    "a tetrahedron with a point twice");
    return 0;
}
