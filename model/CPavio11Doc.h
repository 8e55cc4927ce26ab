// The document: runs every command to the end inside its handler, reading and
// writing the model store and asking the person only through the port.
// Handlers are defined beside the subsystem they drive, in a file named for the
// command (tess2d/Tess2DCommand.cpp, ...). Each returns true when the command
// did its work, false when it was cancelled or failed (the person has then been
// told why). A tessellation's handler asks, runs its subsystem's pipeline
// (tess2d::RunTessellation2D, ...), commits the result and shows the report;
// the pipeline's failures are CommandErrors, told by one catch.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "model/DialogData.h"
#include "model/ModelStore.h"
#include "model/UserInterface.h"
#include "model/WorkingDirectory.h"

namespace pavio {

// The final report of the last tessellation of the model, kept so that a
// saved document still tells what was done to it; none for a model as imported.
using DocumentReport = std::variant<std::monostate, Report2D, Report3D, ReportHrbf>;

class CPavio11Doc {
public:
    CPavio11Doc(ModelStore& store, UserInterface& ui);

    ModelStore& store;
    UserInterface& ui;
    // Where the commands write and read their exchange files; empty: the
    // process's current directory.
    std::filesystem::path workingDirectory;
    // Called once when a command must wait for another run that holds the
    // working directory (may be empty).
    std::function<void()> waitingForWorkingDirectory;

    // Held by every command that writes exchange files, from its start until
    // it ends (its tetrahedralizer gone too): runs that share the working
    // directory take turns. A command run inside another (HRBF's 2D) shares
    // the outer one's lock. Throws CommandError (WorkingDirectoryLock).
    class WorkingDirectoryHold {
    public:
        explicit WorkingDirectoryHold(CPavio11Doc& doc);
        ~WorkingDirectoryHold();
        WorkingDirectoryHold(const WorkingDirectoryHold&) = delete;
        WorkingDirectoryHold& operator=(const WorkingDirectoryHold&) = delete;
        // The lock's descriptor, for a child that is to hold it too; -1 when none.
        int descriptor() const { return m_doc.m_lock ? m_doc.m_lock->descriptor() : -1; }

    private:
        CPavio11Doc& m_doc;
    };

    // Document life cycle (Serialize: formats/FileCommands.cpp).
    bool OnNewDocument();
    // Loads the document file at `path` into the model, or stores the model
    // there (written beside it and renamed into place). True when it did; a
    // failure has been told and leaves the model, or the file, as it was.
    // An empty file loads as a new document.
    bool Serialize(bool storing, const std::string& path);

    // Changed since it was last opened, saved or made new: set when a command
    // changes the model or the tolerance, which the document file holds.
    bool modified = false;
    DocumentReport lastReport;
    // What every tessellation does once its result is committed: the report
    // is kept as the document's last and shown; the document is modified.
    void ShowReport(const Report2D& report);
    void ShowReport(const Report3D& report);
    void ShowReport(const ReportHrbf& report);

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

    // 2D tessellation (tess2d/Tess2DCommand.cpp). Under HRBF the filter and
    // Cancel are disabled and no report is shown.
    bool OnTessellation2D(bool hrbfRunning = false);

    // 3D tessellation (tess3d/Tess3DCommand.cpp): the tetrahedralizer is a
    // program of its own, found beside Pavio, then on the PATH, unless this
    // names another.
    bool OnTessellation3D();
    std::string tetrahedralizerProgram = "dewall";

    // HRBF reconstruction (hrbf/HrbfCommand.cpp): the points are replaced by
    // samples of the fitted surface inside their hull, which are then
    // tessellated in 2D.
    bool OnHrbf();

private:
    std::unique_ptr<WorkingDirectoryLock> m_lock;
    int m_lockHolds = 0;
};

}  // namespace pavio
