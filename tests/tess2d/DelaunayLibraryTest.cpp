#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tess2d/DelaunayLibrary.h"

extern "C" {
#include <triangle.h>
}

namespace pavio {
namespace {

struct LibraryOwn {
    std::vector<int> corners;
    std::vector<int> markers;
};

// The library's own output, its vertices and their markers included, with
// the switches the wrapper gives it besides the one that leaves vertices out.
LibraryOwn LibraryOutput(std::vector<double> xy, const Tess2DOptions& options) {
    bool allEqual = true;
    for (std::size_t i = 2; i + 1 < xy.size() && allEqual; i += 2) allEqual = xy[i] == xy[0] && xy[i + 1] == xy[1];
    std::string switches = "Q";
    if (options.incremental() || allEqual) switches += 'i';
    if (options.verticalCuts()) switches += 'l';
    triangulateio in{}, out{};
    in.pointlist = xy.data();
    in.numberofpoints = static_cast<int>(xy.size() / 2);
    triangulate(switches.data(), &in, &out, nullptr);
    LibraryOwn own;
    own.corners.assign(out.trianglelist, out.trianglelist + 3 * out.numberoftriangles);
    own.markers.assign(out.pointmarkerlist, out.pointmarkerlist + out.numberofpoints);
    trifree(out.trianglelist);
    trifree(out.pointmarkerlist);
    trifree(out.pointlist);
    return own;
}

std::vector<double> Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-500.0f, 500.0f);
    std::vector<double> xy(2 * n);
    for (double& v : xy) v = u(rng);
    return xy;
}

// A jittered-free grid: whole sides of collinear hull vertices, every cell cocircular.
std::vector<double> Grid(int side, int repeatEvery) {
    std::vector<double> xy;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            xy.insert(xy.end(), {static_cast<double>(i), static_cast<double>(j)});
            if (repeatEvery > 0 && (i * side + j) % repeatEvery == 0)
                xy.insert(xy.end(), {static_cast<double>(i), static_cast<double>(j)});  // a duplicate
        }
    return xy;
}

std::vector<double> Circle(int n) {
    std::vector<double> xy;
    for (int k = 0; k < n; ++k)
        xy.insert(xy.end(), {std::cos(2 * M_PI * k / n) * 10.0, std::sin(2 * M_PI * k / n) * 10.0});
    xy.insert(xy.end(), {0.0, 0.0});
    return xy;
}

// The hull markers the wrapper derives from the triangles, and the triangles
// of the run that leaves the vertices out, are the library's own, for every
// method, on the sets where the hull or the triangulation is degenerate.
TEST(DelaunayLibrary, MarkersAndTrianglesAreTheLibrarysOwn) {
    struct Case {
        const char* name;
        std::vector<double> xy;
    };
    const Case cases[] = {
        {"random", Random(3000, 1)},
        {"grid, collinear hull sides", Grid(40, 0)},
        {"grid with duplicates", Grid(25, 7)},
        {"all on a line", {0, 0, 1, 1, 2, 2, 3, 3, 5, 5}},
        {"all on one spot", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"three points", {0, 0, 4, 0, 0, 3}},
        {"circle and its centre", Circle(64)},
    };
    for (int method : {0, 1})
        for (int strategy : {0, 1}) {
            const Tess2DOptions options{.method = method, .filter = 0, .strategy = strategy};
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", method " + std::to_string(method) + ", strategy " +
                             std::to_string(strategy));
                const LibraryOwn own = LibraryOutput(c.xy, options);
                // The call that keeps its input and the one that frees it, which leaves finding the markers of a
                // mesh with triangles to its caller.
                const tess2d::DelaunayMesh kept = tess2d::Triangulate(std::span<const double>(c.xy), options);
                const tess2d::DelaunayMesh freed =
                    tess2d::Triangulate(std::vector<double>(c.xy), options, [&] { return c.xy; });
                for (const tess2d::DelaunayMesh* mesh : {&kept, &freed}) {
                    ASSERT_EQ(mesh->triangleCount * 3, own.corners.size());
                    EXPECT_TRUE(std::equal(own.corners.begin(), own.corners.end(), mesh->corners.get()));
                    const std::vector<std::uint8_t> markers =
                        mesh->hullMarkers.empty()
                            ? tess2d::BoundaryMarkers(mesh->corners.get(), mesh->triangleCount, c.xy.size() / 2)
                            : mesh->hullMarkers;
                    ASSERT_EQ(markers.size(), own.markers.size());
                    for (std::size_t v = 0; v < own.markers.size(); ++v)
                        ASSERT_EQ(markers[v], own.markers[v]) << "vertex " << v;
                }
            }
        }
    EXPECT_EQ(tess2d::LiveLibraryAllocations(), 0);
}

}  // namespace
}  // namespace pavio
