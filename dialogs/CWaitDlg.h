// The waiting dialogs that long loops drive, built from the core's table of
// their controls. The work runs on the user-interface thread with no event
// loop, so the dialog paints itself from the updates, a few tens of times a
// second at most, and once more with the last state before it goes.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>

#include "model/UserInterface.h"
#include "model/WaitDialogs.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace pavio {

class CWaitDlg : public QDialog, public WaitDialog {
    Q_OBJECT
public:
    // Shown at once, centred on the screen, owned by `owner` (the main window).
    CWaitDlg(WaitDialogKind kind, QWidget* owner);
    ~CWaitDlg() override;

    void SetText(int control, std::string_view text) override;
    void SetRange(int bar, std::int64_t count) override;
    void SetPos(int bar, std::int64_t position) override;
    void Refresh() override;

    WaitDialogKind kind() const { return m_kind; }
    QProgressBar* bar(int id) const;
    QString text(int id) const;

    static constexpr int kMinimumPaintIntervalMs = 33;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct BarState {
        QProgressBar* widget = nullptr;
        std::int64_t count = 0;  // range 0 … count as the loop sees it
        std::int64_t position = 0;
        double scale = 1.0;  // counts beyond the widget's int range are scaled down
    };
    BarState* Bar(int id);
    void PaintIfDue();
    void PaintNow();
    void WaitUntilExposed();

    WaitDialogKind m_kind;
    QHash<int, BarState> m_bars;
    QHash<int, QLabel*> m_texts;
    QHash<int, QLineEdit*> m_boxes;
    QElapsedTimer m_sincePaint;
    bool m_dirty = false;
    bool m_textChanged = false;  // a text changed since the last paint
    // Updates come once per item, so the clock is read only every `m_stride`
    // calls, a stride that adapts so a read falls about every millisecond.
    int m_stride = 1;
    int m_countdown = 1;
    qint64 m_lastCheckNs = 0;
    int m_lastBarId = -1;
    BarState* m_lastBar = nullptr;
};

}  // namespace pavio
