/*
 * Turns the counts a long loop reports into calls on one bar of a waiting dialog, and opens the
 * dialogs such loops use. A wrapper owns its dialog, and those with bars hand them out as
 * Progress. Opening texts are set before the first refresh, which is what brings them to the
 * screen. A bar needs its range before its positions, because the range is the divisor of the
 * percentage.
 */
#include "model/ProgressDialogs.h"

#include "model/DialogData.h"

namespace pavio {

void BarProgress::ShowRange(std::int64_t count) {
    m_count = count;
    m_dialog.SetRange(m_controls.bar, count);
}

void BarProgress::ShowPosition(std::int64_t position) {
    m_dialog.SetPos(m_controls.bar, position);
    if (m_controls.percent >= 0) {
        // Formatted only when its number changes, unless the text is set at every step anyway.
        const std::int64_t percent = m_count > 0 ? 100 * position / m_count : 0;
        // With a count of 400 and no text at every step, positions 1 to 3 give 0 and leave the
        // text alone; position 4 gives 1 and sets it.
        if (m_controls.percentEveryStep || percent != m_percent) {
            m_percent = percent;
            m_dialog.SetText(m_controls.percent, PercentText(position, m_count));
        }
    }
    if (m_controls.refreshEveryStep) m_dialog.Refresh();
}

void BarProgress::ShowPositions(std::int64_t from, std::int64_t to) {
    // A bar alone, as a file's reader moves it, item after item: nothing else to do between them.
    if (m_controls.percent < 0 && !m_controls.refreshEveryStep) {
        WaitDialog& dialog = m_dialog;
        const int bar = m_controls.bar;
        for (std::int64_t position = from; position < to; ++position) dialog.SetPos(bar, position);
        return;
    }
    // `to` itself is not shown, and an empty span does nothing.
    for (std::int64_t position = from; position < to; ++position) ShowPosition(position);
}

// m_bar refers to *m_dialog, so m_dialog must stay declared before it in the class; the other
// wrappers with bars need the same order.
FilterWait::FilterWait(WaitDialogSource& dialogs)
    : m_dialog(dialogs.OpenWaitDialog(WaitDialogKind::Filter)),
      m_bar(*m_dialog, {wait::kFilterBar, wait::kFilterPercent, true, true}) {
    m_dialog->SetText(wait::kFilterPercent, PercentText(0, 1));
    m_dialog->Refresh();
}

MessageWait::MessageWait(WaitDialogSource& dialogs, std::string_view message)
    : m_dialog(dialogs.OpenWaitDialog(WaitDialogKind::Message)) {
    m_dialog->SetText(wait::kMessageText, message);
    m_dialog->Refresh();
}

FormatWait::FormatWait(WaitDialogSource& dialogs, std::int64_t tetrahedra)
    : m_dialog(dialogs.OpenWaitDialog(WaitDialogKind::Format)),
      m_reading(*m_dialog, {wait::kReadTetraBar, wait::kReadTetraPercent, false, true}),
      m_pairing(*m_dialog, {wait::kDoubleFacesBar, wait::kDoubleFacesPercent, false, true}),
      m_writing(*m_dialog, {wait::kWriteFacesBar, wait::kWriteFacesPercent, false, true}) {
    for (int text : {wait::kReadTetraPercent, wait::kDoubleFacesPercent, wait::kWriteFacesPercent})
        m_dialog->SetText(text, PercentText(0, 1));
    m_dialog->Refresh();
    m_reading.Range(tetrahedra);
    // 1000 tetrahedra give this bar a range of 4000. m_writing keeps a count of 0, and so a
    // percentage of 0, until it is ranged.
    m_pairing.Range(4 * tetrahedra);
}

HrbfFitWait::HrbfFitWait(WaitDialogSource& dialogs, std::int32_t layerCount)
    : m_dialog(dialogs.OpenWaitDialog(WaitDialogKind::HrbfFit)), m_bar(*m_dialog, wait::kFitBar) {
    m_dialog->SetText(wait::kLayerNumber, FormatInt(layerCount));
    m_dialog->Refresh();
}

HrbfSampleWait::HrbfSampleWait(WaitDialogSource& dialogs)
    : m_dialog(dialogs.OpenWaitDialog(WaitDialogKind::HrbfSample)), m_bar(*m_dialog, wait::kSampleBar) {}

}  // namespace pavio
