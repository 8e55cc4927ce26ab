#include "dialogs/CWaitDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "dialogs/DialogSupport.h"

namespace pavio {

CWaitDlg::CWaitDlg(WaitDialogKind kind, QWidget* owner)
    // A title but no close box and no buttons: the person can only wait.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_kind(kind) {
    const WaitDialogLayout& layout = LayoutOf(kind);
    setObjectName(Qs(layout.className));
    setWindowTitle(Qs(layout.caption));
    setModal(false);

    // Rows from top to bottom: a text alone, or a label with its bar or box,
    // and a percentage text beside the bar that precedes it.
    auto* grid = new QGridLayout(this);
    int row = -1;
    int column = 0;
    WaitControlType previous = WaitControlType::Static;
    for (const WaitControl& control : layout.controls) {
        const bool besidePrevious = (control.type == WaitControlType::Text && previous == WaitControlType::Bar) ||
                                    (control.type != WaitControlType::Static && control.type != WaitControlType::Text &&
                                     previous == WaitControlType::Label);
        if (!besidePrevious || row < 0) {
            ++row;
            column = 0;
        }
        switch (control.type) {
            case WaitControlType::Static:
            case WaitControlType::Text: {
                auto* label = new QLabel(Qs(control.text), this);
                if (control.id >= 0) {
                    label->setObjectName(QString::number(control.id));
                    m_texts.insert(control.id, label);
                }
                if (besidePrevious) {
                    // A percentage: wide enough for "100%" so the row never jumps.
                    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
                    grid->addWidget(label, row, 2);
                } else {
                    if (control.centred) label->setAlignment(Qt::AlignCenter);
                    grid->addWidget(label, row, 0, 1, 3);
                }
                break;
            }
            case WaitControlType::Label:
                grid->addWidget(new QLabel(Qs(control.text), this), row, 0);
                column = 1;
                break;
            case WaitControlType::Bar: {
                auto* bar = new QProgressBar(this);
                bar->setObjectName(QString::number(control.id));
                bar->setTextVisible(false);  // percentages, where wanted, are texts of their own
                bar->setRange(0, 100);
                bar->setValue(0);
                m_bars.insert(control.id, BarState{bar, 100, 0, 1.0});
                if (column == 0) grid->addWidget(bar, row, 0, 1, 2);
                else grid->addWidget(bar, row, column);
                break;
            }
            case WaitControlType::ReadOnly: {
                auto* box = ReadOnlyBox(Qs(control.text), this);
                box->setObjectName(QString::number(control.id));
                m_boxes.insert(control.id, box);
                grid->addWidget(box, row, column);
                break;
            }
        }
        previous = control.type;
    }
    grid->setColumnStretch(1, 1);

    FitAndCentre(this, layout.width, layout.height);
    show();
    WaitUntilExposed();
    PaintNow();
}

CWaitDlg::~CWaitDlg() {
    if (m_dirty) PaintNow();
}

// A window becomes paintable only once the window system has mapped it, which
// needs a short look at the event queue; the person's input stays queued.
void CWaitDlg::WaitUntilExposed() {
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void CWaitDlg::SetText(int control, std::string_view text) {
    const QString value = Qs(text);
    if (auto* label = m_texts.value(control)) {
        if (label->text() == value) return;
        label->setText(value);
    } else if (auto* box = m_boxes.value(control)) {
        if (box->text() == value) return;
        box->setText(value);
    } else {
        return;
    }
    m_dirty = true;
    m_textChanged = true;
    PaintIfDue();
}

CWaitDlg::BarState* CWaitDlg::Bar(int id) {
    if (id == m_lastBarId) return m_lastBar;
    auto it = m_bars.find(id);
    if (it == m_bars.end()) return nullptr;
    m_lastBarId = id;
    m_lastBar = &*it;
    return m_lastBar;
}

void CWaitDlg::SetRange(int bar, std::int64_t count) {
    BarState* found = Bar(bar);
    if (!found) return;
    BarState& state = *found;
    state.count = count;
    state.position = 0;
    state.scale = count > INT_MAX ? static_cast<double>(INT_MAX) / static_cast<double>(count) : 1.0;
    // An empty range would turn the bar into a busy indicator: show it empty instead.
    const int maximum = count <= 0 ? 1 : static_cast<int>(static_cast<double>(count) * state.scale);
    state.widget->setRange(0, maximum);
    state.widget->setValue(0);
    m_dirty = true;
    m_countdown = 1;
    PaintIfDue();
}

void CWaitDlg::SetPos(int bar, std::int64_t position) {
    BarState* state = Bar(bar);
    if (!state) return;
    state->position = position;
    m_dirty = true;
    if (--m_countdown > 0) return;
    PaintIfDue();
}

void CWaitDlg::Refresh() {
    m_dirty = true;
    // A new text may be the last the dialog is told before a long call: show it now.
    if (m_textChanged) PaintNow();
    else PaintIfDue();
}

void CWaitDlg::PaintIfDue() {
    const qint64 now = m_sincePaint.isValid() ? m_sincePaint.nsecsElapsed() : 0;
    const qint64 sinceCheck = now - m_lastCheckNs;
    m_lastCheckNs = now;
    // Aim the next read about a millisecond ahead, from the pace of the last stride.
    if (sinceCheck < 500000) m_stride = std::min(m_stride * 2, 4096);
    else if (sinceCheck > 2000000) m_stride = static_cast<int>(std::max<qint64>(1, m_stride * 1000000LL / sinceCheck));
    m_countdown = m_stride;
    if (m_sincePaint.isValid() && now < kMinimumPaintIntervalMs * 1000000LL) return;
    PaintNow();
}

void CWaitDlg::PaintNow() {
    for (BarState& state : m_bars) {
        if (state.count <= 0) continue;
        const std::int64_t clamped = std::clamp<std::int64_t>(state.position, 0, state.count);
        state.widget->setValue(static_cast<int>(static_cast<double>(clamped) * state.scale));
    }
    // The whole dialog, so that a part uncovered meanwhile is painted again too.
    repaint();
    m_dirty = false;
    m_textChanged = false;
    m_sincePaint.start();
    m_lastCheckNs = 0;
}

void CWaitDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
    // Esc would close a dialog; this one only goes when its loop ends.
    event->ignore();
}

QProgressBar* CWaitDlg::bar(int id) const { return m_bars.value(id).widget; }

QString CWaitDlg::text(int id) const {
    if (auto* label = m_texts.value(id)) return label->text();
    if (auto* box = m_boxes.value(id)) return box->text();
    return {};
}

}  // namespace pavio
