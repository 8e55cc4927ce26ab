// Progress shown on the waiting dialogs: the adapter from one bar of a dialog
// to the Progress an algorithm reports to, and the dialogs of the tessellation
// commands as their loops see them, each opened with its texts and bars. The
// control numbers stay here and in model/WaitDialogs.h; no algorithm knows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/UserInterface.h"
#include "parallel/Progress.h"

namespace pavio {

// What a bar drives beside itself.
struct BarControls {
    int bar = 0;
    int percent = -1;               // the percentage text beside the bar ("0%" when the loop starts), if any
    bool percentEveryStep = false;  // the text set at every position, not only when its number changes
    bool refreshEveryStep = false;  // the dialog refreshed after every position, not only at the beats
};

// One bar of `dialog`: the range, position i after item i with its
// percentage, a refresh at every beat. Told on the dialog's own thread only.
class BarProgress final : public parallel::Progress {
public:
    BarProgress(WaitDialog& dialog, BarControls controls) : m_dialog(dialog), m_controls(controls) {}
    BarProgress(WaitDialog& dialog, int bar) : BarProgress(dialog, BarControls{bar}) {}

protected:
    void ShowRange(std::int64_t count) override;
    void ShowPosition(std::int64_t position) override;
    void ShowPositions(std::int64_t from, std::int64_t to) override;
    void ShowAlive() override { m_dialog.Refresh(); }

private:
    WaitDialog& m_dialog;
    BarControls m_controls;
    std::int64_t m_count = 0;
    std::int64_t m_percent = 0;  // what the percentage text shows
};

// Dialog 130 of the near-point filters: "0%" shown, then the bar and its
// percentage at every outer step of the filter.
class FilterWait {
public:
    explicit FilterWait(WaitDialogSource& dialogs);
    parallel::Progress& progress() { return m_bar; }

private:
    std::unique_ptr<WaitDialog> m_dialog;
    BarProgress m_bar;
};

// Dialog 141 with its one message, shown while a tessellation cannot report.
class MessageWait {
public:
    MessageWait(WaitDialogSource& dialogs, std::string_view message);
    void Refresh() { m_dialog->Refresh(); }

private:
    std::unique_ptr<WaitDialog> m_dialog;
};

// Dialog 142 of the boundary faces: three bars with their percentages, the
// first two ranged at once for `tetrahedra` and their four faces each; the
// third gets its range from the loop that writes the faces.
class FormatWait {
public:
    FormatWait(WaitDialogSource& dialogs, std::int64_t tetrahedra);
    parallel::Progress& reading() { return m_reading; }
    parallel::Progress& pairing() { return m_pairing; }
    parallel::Progress& writing() { return m_writing; }

private:
    std::unique_ptr<WaitDialog> m_dialog;
    BarProgress m_reading;
    BarProgress m_pairing;
    BarProgress m_writing;
};

// Dialog 151 of the HRBF fitting, showing `layerCount`, and its one bar.
class HrbfFitWait {
public:
    HrbfFitWait(WaitDialogSource& dialogs, std::int32_t layerCount);
    parallel::Progress& progress() { return m_bar; }

private:
    std::unique_ptr<WaitDialog> m_dialog;
    BarProgress m_bar;
};

// Dialog 152 of the HRBF sampling and its one bar.
class HrbfSampleWait {
public:
    explicit HrbfSampleWait(WaitDialogSource& dialogs);
    parallel::Progress& progress() { return m_bar; }

private:
    std::unique_ptr<WaitDialog> m_dialog;
    BarProgress m_bar;
};

}  // namespace pavio
