// The document: runs every command to the end inside its handler, reading and
// writing the model store and asking the person only through the port.
// Handlers are defined beside the subsystem they drive (model/, tess2d/, ...).
// Each returns true when the command did its work, false when it was cancelled
// or failed (the person has then been told why).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/ModelStore.h"
#include "model/UserInterface.h"

namespace pavio {

struct TessPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint8_t removed = 0;
};

// The switches of one triangulator run; reset before every 2D tessellation.
struct TriangulatorSettings {
    bool incremental = false;   // -i
    bool verticalCuts = false;  // -l
};

class CPavio11Doc {
public:
    CPavio11Doc(ModelStore& store, UserInterface& ui);

    ModelStore& store;
    UserInterface& ui;

    // Document life cycle.
    bool OnNewDocument();
    void Serialize(bool storing);

    // Files (model/).
    bool OnImportPoints();
    bool OnExportPoints();
    bool OnImportModel();
    bool OnExportModel();
    bool OnImportVrml();
    bool OnExportVrml();

    // Settings and Properties (model/).
    bool OnTesselSettings();
    bool OnFileProperties();

    // 2D tessellation (tess2d/).
    bool OnTessellation2D();
    bool PrepareTessPoints();
    bool FilterNearPoints();
    static long double PointDistance(const TessPoint& a, const TessPoint& b);
    void ReleaseTessPoints();
    bool WriteNodeFile();
    bool RunTriangulator();
    bool CheckElementFile();
    bool ReadElementFile();

    // Working state of the 2D tessellation and the values its report shows.
    bool filterEnabled = false;
    std::vector<TessPoint> tessPoints;
    std::int32_t tessPointCount = 0;
    std::int32_t eliminatedCount = 0;
    TriangulatorSettings triangulator;
    std::int64_t elementCount = 0;
    float filterTime = 0.0f;
    float preparationTime = 0.0f;
    float triangulationTime = 0.0f;
    float readingTime = 0.0f;

    // Millisecond wall-clock mark at the start of the interval being timed.
    std::int64_t startClock = 0;
    static std::int64_t ClockMilliseconds();
    // Seconds since startClock, as the reports show them: milliseconds times the float 0.001.
    float SecondsSinceMark() const;
};

}  // namespace pavio
