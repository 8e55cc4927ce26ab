/*
 * Checks that the two accumulation kernels give, bit for bit, the sums of a plain scalar loop
 * built on Exp32. One sparse table of coefficients, stored row by row with gaps, feeds both:
 * AccumulateCentres adds one row to many accumulators, AccumulatePoints adds a block of rows and
 * columns to a batch of points. The outer loop repeats everything with the portable loops switched
 * on, and the switch is put back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "hrbf/Exp32.h"
#include "hrbf/GaussKernels.h"

namespace pavio::hrbf {
namespace {

// The vector loops against the scalar expressions they stand for, on both paths.
TEST(GaussKernelsTest, VectorLanesGiveTheScalarBits) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d2(0.0f, 400.0f), coef(-5.0f, 5.0f), xy(0.0f, 30.0f);
    const float s2 = 3.7f;
    // A 9 x 7 grid of centres, one row empty; entries (q, coef) row by row.
    std::vector<float> gx(9), gy(7);
    for (std::size_t p = 0; p < gx.size(); ++p) gx[p] = 3.0f * static_cast<float>(p);
    for (std::size_t q = 0; q < gy.size(); ++q) gy[q] = 4.5f * static_cast<float>(q);
    kernels::SparseRows rows;
    rows.rowStart.push_back(0);
    for (std::size_t p = 0; p < gx.size(); ++p) {
        // Leaves row 2 empty and drops every fourth entry of the rest, so a kernel cannot take the
        // position of an entry for its q. Row 4, for example, holds q = 1, 2, 3, 5 and 6.
        for (std::int32_t q = 0; q < 7; ++q)
            if (p != 2 && (p * 7 + static_cast<std::size_t>(q)) % 4 != 0) {
                rows.q.push_back(q);
                rows.coef.push_back(coef(rng));
            }
        // Pushed for the empty row too, so that rowStart[p] to rowStart[p + 1] bounds row p and
        // the table has one element more than there are rows.
        rows.rowStart.push_back(rows.q.size());
    }
    for (bool portable : {false, true}) {
        kernels::UsePortableLoops(portable);
        // Lengths below, on and above multiples of eight, to meet full vectors as well as
        // leftovers.
        for (std::size_t n : {1u, 7u, 8u, 9u, 31u, 64u}) {
            // Starting at 0.25 shows that the kernel adds to what is there and does not overwrite
            // it.
            std::vector<float> dx2(n), dy2(7), acc(n, 0.25f), expected(n, 0.25f);
            for (auto& v : dx2) v = d2(rng);
            for (auto& v : dy2) v = d2(rng);
            const auto [k0, k1] = rows.Entries(4, 1, 6);
            // The distances passed start at q = 1, hence both the shifted pointer and the 1 after
            // it.
            kernels::AccumulateCentres(acc.data(), dx2.data(), n, rows, k0, k1, dy2.data() + 1, 1, s2);
            // The entries are added in rising k for each element. Float addition depends on order,
            // so another order could change the last bits.
            for (std::size_t k = k0; k < k1; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    expected[i] += rows.coef[k] * Exp32(-((dx2[i] + dy2[static_cast<std::size_t>(rows.q[k])]) / s2));
            EXPECT_EQ(std::memcmp(acc.data(), expected.data(), n * sizeof(float)), 0) << n << portable;
        }

        // One vector and several, full and not.
        for (const std::size_t count : {3u, 8u, 13u, 27u, 32u}) {
            float x[32], y[32], f[32] = {}, want[32] = {};
            for (std::size_t l = 0; l < count; ++l) x[l] = xy(rng), y[l] = xy(rng);
            kernels::AccumulatePoints(f, x, y, count, gx.data(), gy.data(), rows, 1, 8, 1, 6, s2);
            for (std::size_t l = 0; l < count; ++l)
                for (std::size_t p = 1; p < 8; ++p)
                    for (std::size_t k = rows.rowStart[p]; k < rows.rowStart[p + 1]; ++k) {
                        const auto q = static_cast<std::size_t>(rows.q[k]);
                        // The same half-open ranges as in the call: p from 1 to 7, which takes in
                        // the empty row, and q from 1 to 5.
                        if (q < 1 || q >= 6) continue;
                        const float dx = x[l] - gx[p], dy = y[l] - gy[q];
                        const float dx2p = dx * dx, dy2q = dy * dy;
                        want[l] += rows.coef[k] * Exp32(-((dx2p + dy2q) / s2));
                    }
            EXPECT_EQ(std::memcmp(f, want, count * sizeof(float)), 0) << count << portable;
        }
    }
    kernels::UsePortableLoops(false);
}

}  // namespace
}  // namespace pavio::hrbf
