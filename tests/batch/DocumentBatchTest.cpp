// The document through pavio-batch: every command's result saved with --save,
// opened in a fresh run with --open and exported in every format, byte for
// byte as the same exports before saving; and the two steps' own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::RunPavioBatch;

// Puts the directory of PAVIO_DEWALL in front of PATH, so that a lookup there comes before any
// other. The change holds for the whole test process, and so for every later run in it. An unset
// PATH is taken as empty, since a null pointer cannot be appended to a string.
void PutTetrahedralizerOnThePath() {
    const std::string directory = fs::path(PAVIO_DEWALL).parent_path().string();
    const char* path = std::getenv("PATH");
    setenv("PATH", (directory + ":" + (path ? path : "")).c_str(), 1);
}

// A small file of each format that is imported by its extension, by extension.
std::string ExchangeFixture(std::string_view extension) {
    // std::less<> lets find take the string_view as it is, without building a std::string key.
    static const std::map<std::string, std::string, std::less<>> fixtures = {
        {"ply", "exchange/mesh-ascii.ply"},      {"obj", "exchange/mesh.obj"},
        {"stl", "exchange/mesh-binary.stl"},     {"xyz", "exchange/cloud.xyz"},
        {"las", "exchange/cloud-14.las"},        {"off", "formats/off/cube-colours.off"},
        {"pcd", "formats/pcd/cloud-binary.pcd"},
    };
    const auto found = fixtures.find(extension);
    // An empty result means that there is no fixture; Results turns it into a test failure.
    if (found == fixtures.end()) return {};
    return std::string(PAVIO_TEST_DATA) + "/" + found->second;
}

std::string Sample(const char* name) { return std::string(PAVIO_TEST_DATA) + "/../../samples/" + name; }

// Every export step of the format table that `triangles` allows, each into `folder`.
std::vector<std::string> Exports(const std::string& folder, bool triangles) {
    // Returns a flat argument list to append to the steps that build the model. Both runs of a
    // result call this with the same `triangles`, so their files differ only in the folder.
    std::vector<std::string> args;
    for (const FileFormat& format : FileFormats()) {
        for (std::size_t k = 0; k < format.exports.size(); ++k) {
            const FormatCommand& e = format.exports[k];
            // Entries that cannot be run or have no batch option give no step. The document format
            // is left out because the test adds --save itself.
            if (!e.run || e.batchOption.empty() || format.importBy == FormatImport::Document) continue;
            // On a cloud of points such an export would be refused, and the first failed step ends
            // the run.
            if (!triangles && RuleOf(e.command).batch == EnableRule::DataAndTriangles) continue;
            args.push_back(std::string(e.batchOption));
            // The index keeps two exports of one format apart: numbers 0 and 1 of ply go to
            // ply0.ply and ply1.ply instead of the second overwriting the first.
            args.push_back(folder + "/" + std::string(format.extension) + std::to_string(k) + "." +
                           std::string(format.extension));
            // The flag has to come after the file name, since an option belongs to the step it
            // follows.
            if (!e.batchFlag.empty()) args.push_back(std::string(e.batchFlag));
        }
    }
    return args;
}

// One way to get a model: the steps that build it, and whether it ends up with triangles, which
// decides the exports that can be asked of it.
struct Result {
    std::string name;
    std::vector<std::string> steps;
    bool triangles;
};

// The fixed list covers the commands, and the loop adds one import for each format chosen by
// extension. A format new to the table is thus tested as soon as it has a fixture, and reported
// until then.
std::vector<Result> Results() {
    const std::string cloud = Sample("scattered.pnt");
    std::vector<Result> results = {
        {"points", {"--import-points", cloud}, false},
        {"model", {"--import-model", Sample("pyramid.mdl")}, true},
        {"VRML 1.0", {"--import-vrml", Sample("icosahedron-vrml1.wrl")}, true},
        {"VRML 2.0", {"--import-vrml", Sample("vase-vrml2.wrl")}, true},
        {"2D", {"--import-points", cloud, "--tess2d"}, true},
        {"2D filtered", {"--tolerance", "1.5", "--import-points", cloud, "--tess2d", "--filter"}, true},
        {"3D", {"--import-points", cloud, "--tess3d"}, true},
        {"3D filtered", {"--tolerance", "1.5", "--import-points", cloud, "--tess3d", "--filter"}, true},
        {"HRBF", {"--import-points", cloud, "--hrbf", "--step", "1"}, true},
    };
    for (const FileFormat& format : FileFormats()) {
        if (format.importBy != FormatImport::ByExtension) continue;
        const std::string fixture = ExchangeFixture(format.extension);
        // ADD_FAILURE does not return, so the remaining formats are still collected. A fatal
        // assertion could not be used in a function that returns a value.
        if (fixture.empty()) ADD_FAILURE() << "no fixture for " << format.name << ": add one to ExchangeFixture";
        else results.push_back({std::string(format.name), {"--import", fixture}, !format.pointCloud});
    }
    return results;
}

// Takes the first list by value, so the caller's list stays as it was and `exports` can be counted
// later.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DocumentBatch, EveryResultSavedAndReopenedExportsTheSameBytes) {
    PutTetrahedralizerOnThePath();
    for (const Result& result : Results()) {
        SCOPED_TRACE(result.name);
        // A new directory for each result, so doc.pvo and the export folders never hold files of
        // the one before.
        testing::ScopedTempDir dir;
        fs::create_directory("before");
        fs::create_directory("after");
        const std::vector<std::string> exports = Exports("before", result.triangles);
        // --properties stands last so that its report closes stdout, after the reports of the
        // steps that built the model. The comparison with the second run relies on this.
        const auto first = RunPavioBatch(Joined(Joined(result.steps, exports), {"--save", "doc.pvo", "--properties"}));
        ASSERT_EQ(first.status, 0) << first.err;
        const auto second = RunPavioBatch(Joined(Joined({"--open", "doc.pvo"}, Exports("after", result.triangles)),
                                                 {"--save", "again.pvo", "--properties"}));
        ASSERT_EQ(second.status, 0) << second.err;

        std::size_t compared = 0;
        for (const auto& entry : fs::directory_iterator("before")) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(ReadWholeFile("after/" + name), ReadWholeFile(entry.path().string())) << name;
            ++compared;
        }
        // Counts the steps by their "--export" prefix, leaving out paths and flags. It fails if an
        // export wrote no file or two wrote to the same name, which the loop alone would not
        // notice.
        EXPECT_EQ(compared, static_cast<std::size_t>(std::count_if(exports.begin(), exports.end(), [](auto& arg) {
                      return arg.rfind("--export", 0) == 0;
                  })));
        // Saving again what was just opened must give the same bytes, so nothing is lost or
        // reordered in the document itself.
        EXPECT_EQ(ReadWholeFile("again.pvo"), ReadWholeFile("doc.pvo"));
        // Opening shows no report; the properties are those of the model saved.
        EXPECT_TRUE(first.out.ends_with(second.out)) << first.out << "\n---\n" << second.out;
        // Needed beside the check above, which an empty second output would pass.
        EXPECT_EQ(second.out.rfind("Proprietà...\n", 0), 0u) << second.out;
    }
}

TEST(DocumentBatch, OpenAndSaveSteps) {
    testing::ScopedTempDir dir;
    testing::WriteWholeFile("a.pnt", "3\n0 0 0\n1 0 0\n0 1 0\n");
    // Save is always allowed, and adds the extension as its dialog does; a document without a model opens again.
    auto empty = RunPavioBatch({"--save", "nothing"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    // An empty document is still a valid start: the import after it works as in a new run.
    EXPECT_EQ(RunPavioBatch({"--open", "nothing.pvo", "--import-points", "a.pnt"}).status, 0);
    EXPECT_EQ(RunPavioBatch({"--open", "nothing.pvo", "--properties"}).status, 1);  // no model in it

    // --open replaces the model as an import does.
    ASSERT_EQ(RunPavioBatch({"--import-points", "a.pnt", "--tess2d", "--save", "tri.pvo"}).status, 0);
    testing::WriteWholeFile("b.mdl", "4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n2\n0 1 2\n0 1 3\n");
    // b.mdl has two triangles and the saved document one. "Triangoli: 1" therefore shows that the
    // model was replaced and not added to, and the name is that of the points first imported, not
    // tri.pvo.
    auto replaced = RunPavioBatch({"--import-model", "b.mdl", "--open", "tri.pvo", "--properties"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.out.find("Nome: a.pnt\n"), std::string::npos) << replaced.out;
    EXPECT_NE(replaced.out.find("Triangoli: 1\n"), std::string::npos) << replaced.out;

    // The header alone is enough for the refusal, and the message must give the version number
    // found in the file.
    testing::WriteWholeFile("bad.pvo", "PAVIO-DOCUMENT 7\n");
    auto bad = RunPavioBatch({"--open", "bad.pvo"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("è nella versione 7 del formato dei documenti di Pavio"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("pavio-batch: --open non riuscito"), std::string::npos) << bad.err;
    // A missing or empty file name is a usage error with status 2, unlike a file that cannot be
    // opened as a document.
    EXPECT_EQ(RunPavioBatch({"--open"}).status, 2);
    EXPECT_EQ(RunPavioBatch({"--save", ""}).status, 2);
}

}  // namespace
}  // namespace pavio
