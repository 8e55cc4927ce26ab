// The pieces the exchange formats' readers share.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "formats/ExchangeMesh.h"

namespace pavio {
namespace {

// STL's welding keeps the numbering of a literal search for an earlier equal corner.
TEST(WeldCorners, NumbersPointsAsTheLiteralSearchDoes) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        std::uniform_int_distribution<int> pick(0, 2 + round * 3);
        std::vector<ModelPoint> corners;
        for (int i = 0; i < 3 * (10 + round * 40); ++i) {
            const float v = static_cast<float>(pick(rng)) * 0.5f;
            corners.push_back({v, pick(rng) == 0 ? -0.0f : 0.0f, static_cast<float>(pick(rng) % 3)});
        }
        ExchangeMesh mesh;
        WeldCorners(corners, mesh);
        // The described loop: each corner takes the number of the first earlier corner equal to it.
        std::vector<ModelPoint> points;
        std::vector<std::int32_t> numbers;
        for (const ModelPoint& c : corners) {
            std::size_t k = 0;
            while (k < points.size() && !(points[k].x == c.x && points[k].y == c.y && points[k].z == c.z)) ++k;
            if (k == points.size()) points.push_back(c);
            numbers.push_back(static_cast<std::int32_t>(k));
        }
        ASSERT_EQ(mesh.points.size(), points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(mesh.points[k], points[k]);
            EXPECT_EQ(std::signbit(mesh.points[k].y), std::signbit(points[k].y));  // the first corner's zero
        }
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const ModelTriangle& t = mesh.triangles[i / 3];
            EXPECT_EQ(i % 3 == 0 ? t.vertexA : i % 3 == 1 ? t.vertexB : t.vertexC, numbers[i]);
        }
    }
}

}  // namespace
}  // namespace pavio
