#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tess2d/Pipeline.h"
#include "tess3d/Pipeline.h"

namespace pavio {
namespace {

// The 2D and 3D tessellations refuse a point count whose estimated peak is
// more than the memory left, with the figures; they go ahead when it fits
// exactly or when the memory left cannot be told.
TEST(MemoryCheck, RefusesOnlyWhatDoesNotFit) {
    struct Case {
        bool threeD;
        std::size_t points;
        std::optional<std::uint64_t> available;
        const char* refusal;  // nullptr: goes ahead
    };
    const std::uint64_t tenMillion2D = tess2d::Tess2DMemoryNeeded(10'000'000);
    const std::uint64_t tenMillion3D = tess3d::Tess3DMemoryNeeded(10'000'000);
    const Case cases[] = {
        {false, 10'000'000, tenMillion2D, nullptr},
        {false, 10'000'000, std::nullopt, nullptr},
        {false, 10'000'000, 1'500'000'000,
         "Errore!! La tessellazione 2D di 10.000.000 punti non può iniziare: servono 2,1 GB di memoria, ne restano "
         "1,5 GB"},
        {false, 10'000'000, tenMillion2D - 1, "servono 2,1 GB di memoria, ne restano 2,0 GB"},
        {true, 10'000'000, tenMillion3D, nullptr},
        {true, 10'000'000, std::nullopt, nullptr},
        {true, 10'000'000, 8'000'000'000,
         "Errore!! La tessellazione 3D di 10.000.000 punti non può iniziare: servono 9,6 GB di memoria, ne restano "
         "8,0 GB"},
        {true, 3, 1'000'000, "servono 68 MB di memoria, ne restano 1,0 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threeD ? "3D, " : "2D, ") + std::to_string(c.points) + " points");
        std::string refusal;
        try {
            if (c.threeD) tess3d::CheckTess3DMemory(c.points, c.available);
            else tess2d::CheckTess2DMemory(c.points, c.available);
        } catch (const CommandError& error) {
            refusal = error.what();
        }
        if (!c.refusal) EXPECT_EQ(refusal, "");
        else EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
}

}  // namespace
}  // namespace pavio
