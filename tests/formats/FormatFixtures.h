// What the tests of the file formats share: a document on the scripted port
// in a fresh directory, with a model loaded before the command under test
// that a failure must leave as it was; the cases of good and bad files that
// each format's tests add to (TEST_P in FileCommandsTest.cpp); small
// generated inputs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/CPavio11Doc.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/ModelOnScreen.h"
#include "tests/support/TempDir.h"

namespace pavio::testing {

using Points = std::vector<std::array<float, 3>>;
using Triangles = std::vector<std::array<int, 3>>;

inline Points PointsOf(const ModelStore& store) {
    Points out;
    for (const ModelPoint& p : store.points) out.push_back({p.x, p.y, p.z});
    return out;
}
inline Triangles TrianglesOf(const ModelStore& store) {
    Triangles out;
    for (const ModelTriangle& t : store.triangles) out.push_back({t.vertexA, t.vertexB, t.vertexC});
    return out;
}

// A document on the scripted port, in a fresh directory.
class DocumentTest : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};

    // What was on screen before the command under test, once LoadSomething put it there.
    std::optional<StoreState> onScreen;

    // Writes `bytes` to `name` and imports it with `import`.
    bool ImportWith(bool (CPavio11Doc::*import)(), const std::string& name, const std::string& bytes) {
        WriteWholeFile(name, bytes);
        ui.AnswerOpen(name);
        return (doc.*import)();
    }
    // A model on screen, as if imported from `name` in this directory, that a failure must keep.
    void LoadSomething(const std::string& name) {
        PutModelOnScreen(store, name, dir.File(name));
        onScreen.emplace(store);
    }
    void ExpectUnchanged() {
        ASSERT_TRUE(onScreen);
        EXPECT_TRUE(LeftAsItWas(*onScreen, store, ui));
    }
};

// ---- Pavio's point and model files ----

class FileCommandTest : public DocumentTest {
protected:
    bool ImportPoints(const std::string& name, const std::string& text) {
        return ImportWith(&CPavio11Doc::OnImportPoints, name, text);
    }
    bool ImportModel(const std::string& name, const std::string& text) {
        return ImportWith(&CPavio11Doc::OnImportModel, name, text);
    }
    void LoadSomething() { DocumentTest::LoadSomething("before.mdl"); }
};

struct Malformed {
    const char* name;
    bool model;
    const char* text;
    const char* expected;  // part of the message
};

class MalformedTest : public FileCommandTest, public ::testing::WithParamInterface<Malformed> {};

// Long lists are parsed on several threads: the result must be the sequential one.
class LargeFileTest : public FileCommandTest {
protected:
    // About 3 MB of points in every notation the reader accepts, both signs of zero included.
    std::string MakePoints(int n, std::vector<ModelPoint>& expected) {
        std::mt19937 rng(5);
        std::string text = std::to_string(n) + "\n";
        const char* separators[] = {" ", "\t", "  ", " "};
        char buffer[64];
        for (int i = 0; i < n; ++i) {
            float c[3];
            for (int k = 0; k < 3; ++k) {
                const int form = static_cast<int>(rng() % 6);
                const float v = static_cast<float>(static_cast<std::int32_t>(rng())) * 1e-4f;
                if (form == 0) std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
                else if (form == 1) std::snprintf(buffer, sizeof buffer, "%.3e", static_cast<double>(v));
                else if (form == 2) std::snprintf(buffer, sizeof buffer, "%s", rng() % 2 ? "-0" : "0.0");
                else if (form == 3) std::snprintf(buffer, sizeof buffer, "+%g", static_cast<double>(std::fabs(v)));
                else std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
                c[k] = std::strtof(buffer, nullptr);
                text += buffer;
                text += k < 2 ? separators[rng() % 4] : (i % 3 ? "\n" : "\r\n");
            }
            expected.push_back({c[0], c[1], c[2]});
        }
        return text;
    }
};

// ---- VRML ----

class VrmlFile : public DocumentTest {
protected:
    // A previous model whose every field an import must replace (none is what the imports give) or a failed
    // one keep.
    void LoadPreviousModel() {
        store.points = {{7, 7, 7}, {8, 8, 8}, {9, 9, 9}};
        store.triangles = {{0, 1, 2}};
        store.filteredPoints = {{7, 7, 7}};
        store.useFiltered = true;
        store.SetCurrentFile("old.mdl", "/data/old.mdl");
        store.bboxMin = {7, 7, 7};
        store.bboxMax = {9, 9, 9};
        store.centre = {8, 8, 8};
        store.scale = 1;
        store.dataLoaded = true;
        store.pointsOnly = true;
        onScreen.emplace(store);
    }

    void SetModel(std::vector<ModelPoint> points, std::vector<ModelTriangle> triangles) {
        store.points = std::move(points);
        store.triangles = std::move(triangles);
        store.dataLoaded = true;
    }
};

// ---- the exchange formats ----

class ExchangeTest : public DocumentTest {
protected:
    bool Import(const std::string& name, const std::string& bytes) {
        return ImportWith(&CPavio11Doc::OnImportExchange, name, bytes);
    }
    void LoadSomething() { DocumentTest::LoadSomething("before.obj"); }
};

// A model file loaded, for the exports.
class ExportTest : public ExchangeTest {
protected:
    void SetUp() override {
        WriteWholeFile("m.mdl", "4\n0 0 0\n1.5 0 0\n0 1 0\n0.1 -2 3e-7\n2\n0 1 2\n0 1 3\n");
        ui.AnswerOpen("m.mdl");
        ASSERT_TRUE(doc.OnImportModel());
        ui.messages.clear();
        ui.waitEvents.clear();
    }
};

struct GoodCase {
    const char* name;
    const char* file;
    std::string (*content)();
    Points points;
    Triangles triangles;
};

class GoodFileTest : public ExchangeTest, public ::testing::WithParamInterface<GoodCase> {};

struct BadCase {
    const char* name;
    const char* file;
    std::string (*content)();
    const char* expected;  // part of the message, after the file's name
};

class BadFileTest : public ExchangeTest, public ::testing::WithParamInterface<BadCase> {};

// Four points and the two triangles of a fan over them, as several formats write them.
inline const Points kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, -0.25f}};
inline const Triangles kSquareFan = {{0, 1, 2}, {0, 2, 3}};

// The i-th of the points of a long cloud as an "x y z" line, its point added to `expected`.
inline std::string CloudLine(int i, Points& expected) {
    const float x = static_cast<float>(i % 1000) * 0.5f, y = static_cast<float>(i / 1000), z = 0.25f * (i % 7);
    expected.push_back({x, y, z});
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
}

}  // namespace pavio::testing
