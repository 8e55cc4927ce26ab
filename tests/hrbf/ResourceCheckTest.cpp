// The checks before the HRBF fitting: hulls without area, the estimate of what
// a run's samples take held against real runs, and the refusals of a machine
// with too little room left.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hrbf/HrbfError.h"
#include "hrbf/Pipeline.h"
#include "hrbf/ResourceCheck.h"
#include "tess2d/Pipeline.h"
#include "tests/support/TempDir.h"

namespace pavio::hrbf {
namespace {

// Both ends of each range start at the first point, so `points` must hold at least one point.
HrbfBounds BoundsOfPoints(const std::vector<ModelPoint>& points) {
    HrbfBounds b{points[0].x, points[0].x, points[0].y, points[0].y, points[0].z, points[0].z};
    for (const ModelPoint& p : points) {
        b.minX = std::min(b.minX, p.x), b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y), b.maxY = std::max(b.maxY, p.y);
        b.minZ = std::min(b.minZ, p.z), b.maxZ = std::max(b.maxZ, p.z);
    }
    return b;
}

// `n` points along a line from (x0, y0) in the direction (dx, dy), each as `round` leaves it.
std::vector<ModelPoint> Line(
    int n, float x0, float y0, float dx, float dy,
    const std::function<float(double)>& round = [](double v) { return float(v); }) {
    std::vector<ModelPoint> points;
    // Each coordinate is computed in double from the start and i times the step, so it is rounded
    // once and the error does not add up along the line.
    for (int i = 0; i < n; ++i) points.push_back({round(x0 + i * double(dx)), round(y0 + i * double(dy)), 1.0f});
    return points;
}

// Sends the value through text with six decimals and back, as happens to a coordinate stored in a
// point file: 1/99 comes back as 0.010101.
float SixDecimals(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return std::strtof(text, nullptr);
}

TEST(CheckHullHasArea, RefusesLinesAndSpotsWhateverTheirRoundingAndKeepsThinHulls) {
    struct Case {
        const char* name;
        std::vector<ModelPoint> points;
        bool flat;
    };
    // Rounding bends the sloping lines a little: near 1e5 neighbouring floats are 1/128 apart, so
    // the points of the far line do not lie exactly on it and a plain test for zero area would
    // miss it. The narrow strip keeps its width of 0.01 because its y values are near zero. The
    // two spots differ within themselves only in z, which adds nothing to a hull in x and y.
    const Case cases[] = {
        {"exactly on a line", Line(8, 0, 0, 1, 2), true},
        {"a line 100 long, rounded to floats", Line(101, 0, 0, 0.7071f, 0.3f), true},
        {"a line read from a point file", Line(100, 0, 1, 1.0f / 99, 0.3f / 99, SixDecimals), true},
        {"a line far from the origin", Line(50, 1e5f, 2e5f, 1.3f, 0.7f), true},
        {"one spot", Line(5, 3, 4, 0, 0), true},
        {"two spots", {{0, 0, 0}, {0, 0, 1}, {5, 5, 0}, {5, 5, 2}}, true},
        {"a thin triangle", {{0, 0, 0}, {100, 0, 0}, {50, 0.001f, 0}}, false},
        {"a narrow strip far along x", {{1e6f, 0, 0}, {1e6f + 1000, 0, 0}, {1e6f, 0.01f, 0}}, false},
        {"a square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HullPolygon hull = HullOfPoints(c.points);
        if (!c.flat) {
            EXPECT_NO_THROW(CheckHullHasArea(hull));
            continue;
        }
        // Catching the error by hand lets both its kind and its text be compared. ADD_FAILURE
        // records a call that returned without stopping the cases after it.
        try {
            CheckHullHasArea(hull);
            ADD_FAILURE() << "not refused";
        } catch (const HrbfError& e) {
            EXPECT_EQ(e.kind, HrbfError::Kind::FlatHull);
            EXPECT_EQ(e.what(), std::string(kFlatHullMessage));
        }
    }
}

// The name is relative to the current directory, so the run has to leave its files there. A
// missing file throws and fails the test.
std::uintmax_t SizeOf(const char* name) { return std::filesystem::file_size(name); }

// The estimate is at least what a run writes, and not much more.
TEST(EstimateRun, BoundsWhatARunTakesWithoutOverstatingIt) {
    // `extent` is the side of the square the points are spread over and `height` the amplitude of
    // their z values. `change` runs after InitOnOpen, so a case overrides just the parameters it
    // names.
    struct Case {
        const char* name;
        float x0, y0, extent, height;
        bool triangle;  // points only below the diagonal: half the grid outside the hull
        std::function<void(HrbfParameters&)> change;
    };
    const Case cases[] = {
        {"a terrain with the defaults", 0, 0, 40, 3, false, [](HrbfParameters&) {}},
        {"negative coordinates, a fine step, five layers", -540, -20, 40, 50, false,
         [](HrbfParameters& p) { p.samplingStep = 0.25f, p.layerCount = 5; }},
        {"a triangle", 0, 0, 50, 1, true, [](HrbfParameters& p) { p.samplingStep = 0.5f; }},
        {"heights in the thousands, no layer", 10, 10, 30, 4000, false,
         [](HrbfParameters& p) { p.samplingStep = 0.2f, p.layerCount = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedTempDir dir;
        // Seeded anew for each case, so a case draws the same points whatever cases stand before
        // it.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<ModelPoint> points;
        // Counts the points kept, not the draws: the triangle drops a pair such as (0.7, 0.6),
        // whose sum is above 1, and draws again.
        while (points.size() < 400) {
            const float u = unit(rng), v = unit(rng);
            if (c.triangle && u + v > 1.0f) continue;
            points.push_back({c.x0 + c.extent * u, c.y0 + c.extent * v, c.height * std::sin(6 * u) * std::cos(5 * v)});
        }
        // The hull's corners, so that the box is the extent.
        points.push_back({c.x0, c.y0, 0}), points.push_back({c.x0 + c.extent, c.y0, 0});
        points.push_back({c.x0, c.y0 + c.extent, 0});
        // With the fourth corner the triangle's hull would grow to the full square, and no half of
        // the grid would lie outside it.
        if (!c.triangle) points.push_back({c.x0 + c.extent, c.y0 + c.extent, 0});
        const HrbfBounds bounds = BoundsOfPoints(points);
        HrbfParameters params;
        InitOnOpen(params, bounds);
        c.change(params);

        // The estimate is made first, from the hull, the box and the parameters alone. The run
        // then hands its samples to the 2D tessellation, so that the files of both stages are
        // there to be measured.
        const RunNeeds needs = EstimateRun(HullOfPoints(points), bounds, params);
        QuietDialogs dialogs;
        const HrbfResult result = RunHrbf(points, bounds, params, dir.path(), dialogs);
        Tess2DOptions options;
        InitOnOpen(options);
        tess2d::RunTessellation2D(result.samples, options, 0.5, dir.path(), dialogs);

        const auto samples = static_cast<double>(result.samples.size());
        // Too low an estimate would let a run start that cannot finish, and too high a one would
        // refuse runs that fit. For 1000 samples written it has to lie between 1000 and 1250.
        EXPECT_GE(needs.samples, samples);
        EXPECT_LE(needs.samples, 1.25 * samples);
        const double sampleFile = static_cast<double>(SizeOf("temp1.pnt"));
        const double exchange = static_cast<double>(SizeOf("tri.node") + SizeOf("tri.1.node") + SizeOf("tri.1.ele"));
        EXPECT_GE(needs.sampleFile, sampleFile);
        EXPECT_LE(needs.sampleFile, 1.5 * sampleFile);
        EXPECT_GE(needs.exchangeFiles, exchange);
        // Coordinates with few digits (these grids start on whole numbers) are
        // shorter in the vertex file's "%.20g" than the estimate allows for.
        EXPECT_LE(needs.exchangeFiles, 2.0 * exchange);
        // The estimate itself names the file to measure, so this checks its size but not that the
        // other files are smaller.
        EXPECT_GE(needs.largestFile, SizeOf(needs.largestFileName.c_str()));
    }
}

// Needs and room are made up here, so the result does not depend on the machine. The whole text is
// compared: the sample count, then the shortfalls in the order file limit, disk, memory, joined by
// semicolons, then the advice.
TEST(CheckRoom, NamesTheSamplesAndEveryShortfall) {
    RunNeeds needs;
    needs.samples = 1234567890;
    needs.sampleFile = 20'000'000'000;
    needs.exchangeFiles = 25'000'000'000;
    needs.largestFile = 12'000'000'000;
    needs.largestFileName = "tri.1.ele";
    needs.memory = 5'000'000'000;
    const std::string start = "Errore!! Dentro il convex hull dei punti cadrebbero fino a 1.234.567.890 campioni: ";
    const std::string end = "; aumentare il passo di campionamento";
    // The 45 GB are the sample file and the exchange files together, 20 + 25.
    const std::string disk = "servono 45 GB di disco nella cartella di lavoro, ne restano 12 GB";
    const std::string memory = "servono 5,0 GB di memoria, ne restano 3,1 GB";
    const std::string limit =
        "il file tri.1.ele sarebbe di 12 GB, oltre il limite di 1,0 MB per file di questo processo";
    struct Case {
        const char* name;
        // The values stand in the order free disk, size of the old sample file, file size limit,
        // free memory. An empty one is unknown and refuses nothing.
        MachineRoom room;
        std::string message;  // empty: the run goes ahead
    };
    // With 26 GB free and an old file of 20 GB, 46 GB are there for the 45 needed. With 19 GB free
    // and an old file of 40 GB the sum would do too, but the new file of 20 GB has to fit before
    // the old one goes, so the message names 20 GB and not 45.
    const Case cases[] = {
        {"nothing known", {}, ""},
        {"room enough", {100'000'000'000, 0, 20'000'000'000, 6'000'000'000}, ""},
        {"too little disk", {12'000'000'000, 0, {}, {}}, start + disk + end},
        // Written beside the old sample file, which it then replaces.
        {"the old sample file makes room", {26'000'000'000, 20'000'000'000, {}, {}}, ""},
        {"but not for the new one beside it",
         {19'000'000'000, 40'000'000'000, {}, {}},
         start + "servono 20 GB di disco nella cartella di lavoro, ne restano 19 GB" + end},
        {"too little memory", {{}, 0, {}, 3'100'000'000}, start + memory + end},
        {"a file size limit", {{}, 0, 1'000'000, {}}, start + limit + end},
        {"all at once",
         {12'000'000'000, 0, 1'000'000, 3'100'000'000},
         start + limit + "; " + disk + "; " + memory + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CheckRoom(needs, c.room);
            // Reached only if CheckRoom returned, so a case that expects a message fails here.
            EXPECT_EQ(c.message, "");
        } catch (const HrbfError& e) {
            EXPECT_EQ(e.kind, HrbfError::Kind::NotEnoughRoom);
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(CheckRoom, ShowsCountsAndSizesAsItalianDoes) {
    EXPECT_EQ(GroupedCount(0), "0");
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1000), "1.000");
    EXPECT_EQ(GroupedCount(98257488), "98.257.488");
    struct Case {
        std::uint64_t bytes;
        std::string up, down;
    };
    // Units go up by 1000 and end at GB here. Below ten units one decimal is shown, from ten on
    // none: 2.95 GB becomes 3,0 or 2,9 and 12.04 GB becomes 13 or 12, depending on the direction
    // asked for. Plain bytes have no decimal.
    const Case cases[] = {
        {0, "0 B", "0 B"},
        {999, "999 B", "999 B"},
        {1000, "1,0 kB", "1,0 kB"},
        {2'950'000'000, "3,0 GB", "2,9 GB"},
        {12'040'000'000, "13 GB", "12 GB"},
        {450'500'000, "451 MB", "450 MB"},
        {1'234'567'000'000'000, "1.234.567 GB", "1.234.567 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownBytes(c.bytes, true), c.up) << c.bytes;
        EXPECT_EQ(ShownBytes(c.bytes, false), c.down) << c.bytes;
    }
}

// The limits of this process, and the sample file a run replaces.
TEST(RoomOf, ReadsTheLimitsAndTheSampleFileItReplaces) {
    testing::ScopedTempDir dir;
    testing::WriteWholeFile("temp1.pnt", std::string(1234, 'x'));
    rlimit fileSize{}, addressSpace{};
    // Both limits are kept so that they can be put back, since setrlimit acts on the whole process
    // and would also reach tests that run later.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &fileSize), 0);
    ASSERT_EQ(getrlimit(RLIMIT_AS, &addressSpace), 0);
    const MachineRoom free = RoomOf(dir.path());
    EXPECT_EQ(free.replacedSampleFile, 1234u);
    EXPECT_TRUE(free.disk.has_value());
    ASSERT_TRUE(free.memory.has_value());

    // The limits as the fault table sets them; what is mapped already counts against the address space.
    rlimit lower = fileSize;
    // Only the soft limit is lowered; a process without special rights may raise it again as far
    // as the hard limit.
    lower.rlim_cur = 5'000'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
    const MachineRoom limited = RoomOf(dir.path());
    // Put back before the result is looked at, so a failed check cannot leave the lower limit in
    // force.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &fileSize), 0);
    EXPECT_EQ(limited.fileSizeLimit, 5'000'000u);
    if (addressSpace.rlim_cur != RLIM_INFINITY) return;
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t mapped = 0;
    // VmSize is given in units of 1024 bytes. stoull skips the blanks after the label and stops at
    // the unit, so 2000 kB gives 2048000.
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
    ASSERT_GT(mapped, 0u);
    rlimit tight = addressSpace;
    // Leaves 100 MB above what is mapped now. Memory mapped since then may lower the answer, hence
    // the range from 50 to 100 MB; a RoomOf that ignored the mapped part would answer more than
    // 100 MB.
    tight.rlim_cur = mapped + 100'000'000;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const MachineRoom room = RoomOf(dir.path());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &addressSpace), 0);
    ASSERT_TRUE(room.memory.has_value());
    EXPECT_LE(*room.memory, 100'000'000u);
    EXPECT_GT(*room.memory, 50'000'000u);
}

}  // namespace
}  // namespace pavio::hrbf
