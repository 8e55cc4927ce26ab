// Where the HRBF stages report progress: one bar, given its range and then its
// positions exactly as the stage's loops advance it. Nullable wherever it is taken.
#pragma once

#include <cstdint>

#include "model/UserInterface.h"

namespace pavio::hrbf {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetRange(std::int64_t count) = 0;
    virtual void SetPos(std::int64_t position) = 0;  // once per item: keep it cheap
    // Called on the calling thread now and then while long work gives no new
    // position, so that a dialog can stay painted.
    virtual void KeepAlive() {}
};

// Drives one bar of a waiting dialog (1068 of dialog 151, 1069 of dialog 152).
class WaitDialogProgress final : public ProgressSink {
public:
    WaitDialogProgress(WaitDialog& dialog, int bar) : m_dialog(dialog), m_bar(bar) {}
    void SetRange(std::int64_t count) override { m_dialog.SetRange(m_bar, count); }
    void SetPos(std::int64_t position) override { m_dialog.SetPos(m_bar, position); }
    void KeepAlive() override { m_dialog.Refresh(); }

private:
    WaitDialog& m_dialog;
    int m_bar;
};

}  // namespace pavio::hrbf
