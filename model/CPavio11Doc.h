// The document: runs every command to the end inside its handler, reading and
// writing the model store and asking the person only through the port.
// Handlers are defined beside the subsystem they drive (model/, tess2d/, ...).
// Each returns true when the command did its work, false when it was cancelled
// or failed (the person has then been told why).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/ModelStore.h"
#include "model/UserInterface.h"

namespace pavio {

class CPavio11Doc {
public:
    CPavio11Doc(ModelStore& store, UserInterface& ui);

    ModelStore& store;
    UserInterface& ui;
    // Where the commands write and read their exchange files; empty: the
    // process's current directory.
    std::filesystem::path workingDirectory;

    // Document life cycle.
    bool OnNewDocument();
    void Serialize(bool storing);

    // Files (formats/FileCommands.cpp): points, models and VRML; then the
    // exchange formats, PLY, OBJ, STL, XYZ and LAS in, by the file's
    // extension, PLY, OBJ and STL out.
    bool OnImportPoints();
    bool OnExportPoints();
    bool OnImportModel();
    bool OnExportModel();
    bool OnImportVrml();
    bool OnExportVrml();
    bool OnImportExchange();
    bool OnExportPly(bool binary = false);
    bool OnExportObj();
    bool OnExportStl();

    // Settings and Properties (model/).
    bool OnTesselSettings();
    bool OnFileProperties();

    // 2D tessellation (tess2d/). Under HRBF the filter and Cancel are
    // disabled and no report is shown.
    bool OnTessellation2D(bool hrbfRunning = false);

    // 3D tessellation (tess3d/): the tetrahedralizer is a program of its own,
    // found beside Pavio, then on the PATH, unless this names another.
    bool OnTessellation3D();
    std::string tetrahedralizerProgram = "dewall";

    // HRBF reconstruction (hrbf/): the points are replaced by samples of the
    // fitted surface inside their hull, which are then tessellated in 2D.
    bool OnHrbf();

    // Millisecond wall-clock reading (model/Clock.h) at the start of the interval being timed.
    std::int64_t startClock = 0;
};

}  // namespace pavio
