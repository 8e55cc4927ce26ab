/*
 * Edits the HRBF parameters on a working copy, m_values, and hands them to m_result only when OK
 * succeeds. Leaving sigma max or the layer count triggers Recount, which recomputes the dependent
 * values and rewrites all fields through ShowValues. When the focus moves to a button, the recount
 * is postponed and accept catches up on it before the final reading. m_busy guards these steps,
 * because their message boxes and focus changes would otherwise start another recount.
 */
#include "dialogs/HrbfSettingsDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/DialogSupport.h"
#include "model/DialogData.h"

namespace pavio {

using hrbf::HrbfField;

namespace {

QLineEdit* Edit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

// A label and its box, side by side in `grid`.
void AddRow(QGridLayout* grid, int row, int column, const QString& label, QLineEdit* edit) {
    auto* text = new QLabel(label, edit->parentWidget());
    text->setBuddy(edit);
    grid->addWidget(text, row, column);
    grid->addWidget(edit, row, column + 1);
}

}  // namespace

CHrbfSettingsDlg::CHrbfSettingsDlg(hrbf::HrbfParameters& params, const hrbf::HrbfBounds& bounds, QWidget* parent)
    : QDialog(parent), m_result(params), m_bounds(bounds) {
    setObjectName(QStringLiteral("CHrbfSettingsDlg"));
    setWindowTitle(QStringLiteral("HRBF Settings..."));
    // Has to come before ShowValues, which fills every field from m_values.
    hrbf::InitOnOpen(m_values, m_bounds);

    auto* modeBox = new QGroupBox(QStringLiteral("Modalità di scelta"), this);
    m_selectionMode = new QButtonGroup(this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    // The three radios take consecutive control numbers, while their group indices 0 to 2 are the
    // values stored in selectionMode. The strategy group below follows the same scheme.
    modeLayout->addWidget(NumberedRadio(QStringLiteral("sigma max e Numero Strati"), control::kSelectionMode,
                                        m_selectionMode, 0, modeBox));
    modeLayout->addWidget(NumberedRadio(QStringLiteral("sigma max e Numero Gaussiane"), control::kSelectionMode + 1,
                                        m_selectionMode, 1, modeBox));
    modeLayout->addWidget(NumberedRadio(QStringLiteral("Numero Strati e Numero Gaussiane"), control::kSelectionMode + 2,
                                        m_selectionMode, 2, modeBox));
    // Only the first mode is offered.
    m_selectionMode->button(1)->setEnabled(false);
    m_selectionMode->button(2)->setEnabled(false);

    auto* sizes = new QWidget(this);
    auto* sizeGrid = new QGridLayout(sizes);
    sizeGrid->setContentsMargins(0, 0, 0, 0);
    m_sigmaMax = Edit(control::kSigmaMax, sizes);
    m_layerCount = Edit(control::kLayerCount, sizes);
    m_gaussiansX = Edit(control::kGaussiansX, sizes);
    m_gaussiansY = Edit(control::kGaussiansY, sizes);
    m_dxcMin = ReadOnlyBox(QString(), sizes);
    m_dxcMin->setObjectName(QString::number(control::kDxcMin));
    AddRow(sizeGrid, 0, 0, QStringLiteral("sigma max"), m_sigmaMax);
    AddRow(sizeGrid, 0, 2, QStringLiteral("Numero Strati"), m_layerCount);
    AddRow(sizeGrid, 1, 0, QStringLiteral("Lungo X"), m_gaussiansX);
    AddRow(sizeGrid, 1, 2, QStringLiteral("Lungo Y"), m_gaussiansY);
    AddRow(sizeGrid, 2, 0, QStringLiteral("dxc min "), m_dxcMin);
    // In mode 0 the counts are computed, shown and never typed.
    m_gaussiansX->setEnabled(false);
    m_gaussiansY->setEnabled(false);

    auto* strategyBox = new QGroupBox(QStringLiteral("Strategia del campo recettivo"), this);
    m_fieldStrategy = new QButtonGroup(this);
    auto* strategyLayout = new QVBoxLayout(strategyBox);
    strategyLayout->addWidget(NumberedRadio(QStringLiteral("Gaussiana non utilizzata"), control::kFieldStrategy,
                                            m_fieldStrategy, 0, strategyBox));
    strategyLayout->addWidget(NumberedRadio(QStringLiteral("Utilizzato punto più vicino"), control::kFieldStrategy + 1,
                                            m_fieldStrategy, 1, strategyBox));
    strategyLayout->addWidget(NumberedRadio(QStringLiteral("Ricerca dei 3 punti più vicini"),
                                            control::kFieldStrategy + 2, m_fieldStrategy, 2, strategyBox));

    auto* others = new QWidget(this);
    auto* otherGrid = new QGridLayout(others);
    otherGrid->setContentsMargins(0, 0, 0, 0);
    m_errorThreshold = Edit(control::kErrorThreshold, others);
    m_samplingStep = Edit(control::kSamplingStep, others);
    AddRow(otherGrid, 0, 0, QStringLiteral("Errore"), m_errorThreshold);
    AddRow(otherGrid, 0, 2, QStringLiteral("Passo campionam."), m_samplingStep);

    auto* left = new QVBoxLayout;
    left->addWidget(modeBox);
    left->addWidget(sizes);
    left->addWidget(strategyBox);
    left->addWidget(others);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    auto* buttons = OkCancelColumn(this, &m_cancel);
    // OkCancelColumn returns only Cancel to its caller, so OK is found by its object name, its
    // control number. eventFilter needs both pointers to recognise a move to a button.
    m_ok = findChild<QPushButton*>(QStringLiteral("1"));
    layout->addLayout(buttons);

    // Only these two fields are watched, since leaving the others causes no recount.
    m_sigmaMax->installEventFilter(this);
    m_layerCount->installEventFilter(this);
    // The fields are filled before the text is selected and the window measured, so both work on
    // the final contents.
    ShowValues();
    m_sigmaMax->setFocus();
    m_sigmaMax->selectAll();
    FitAndCentre(this, 250, 205);
}

hrbf::HrbfFieldTexts CHrbfSettingsDlg::Texts() const {
    // The initialiser goes by position, so this order has to follow the members of HrbfFieldTexts.
    // checkedId is -1 when no radio in a group is checked.
    return {Std(m_sigmaMax->text()),     Std(m_layerCount->text()),    Std(m_errorThreshold->text()),
            Std(m_samplingStep->text()), m_selectionMode->checkedId(), m_fieldStrategy->checkedId()};
}

// Replaces whatever was typed with the formatted contents of m_values. The Gaussian counts and dxc
// min come straight from m_values, because Texts never reads them back.
void CHrbfSettingsDlg::ShowValues() {
    const hrbf::HrbfFieldTexts texts = hrbf::TextsOf(m_values);
    m_sigmaMax->setText(Qs(texts.sigmaMax));
    m_layerCount->setText(Qs(texts.layerCount));
    m_gaussiansX->setText(Qs(hrbf::FormatCount(m_values.gaussiansX)));
    m_gaussiansY->setText(Qs(hrbf::FormatCount(m_values.gaussiansY)));
    m_dxcMin->setText(Qs(FormatFloat(m_values.dxcMin)));
    m_dxcMin->setCursorPosition(0);
    m_errorThreshold->setText(Qs(texts.errorThreshold));
    m_samplingStep->setText(Qs(texts.samplingStep));
    // button returns null for a number without a radio, and then the current choice stays.
    if (auto* mode = m_selectionMode->button(m_values.selectionMode)) mode->setChecked(true);
    if (auto* strategy = m_fieldStrategy->button(m_values.fieldStrategy)) strategy->setChecked(true);
}

QLineEdit* CHrbfSettingsDlg::FieldEdit(HrbfField field) const {
    switch (field) {
        case HrbfField::GaussiansX: return m_gaussiansX;
        case HrbfField::GaussiansY: return m_gaussiansY;
        case HrbfField::ErrorThreshold: return m_errorThreshold;
        case HrbfField::SigmaMax: return m_sigmaMax;
        case HrbfField::SamplingStep: return m_samplingStep;
        case HrbfField::LayerCount: return m_layerCount;
        default: return m_sigmaMax;  // the radio groups never fail
    }
}

bool CHrbfSettingsDlg::Recount() {
    // Held until the end because the message box and setFocus below both move the focus, which
    // would bring eventFilter back here.
    m_busy = true;
    const auto failure = hrbf::RecountOnFocusLoss(Texts(), m_values, m_bounds);
    // Shown before ShowValues, so the typed text is still visible behind the message while the
    // person reads it.
    if (failure) ShowPavioMessage(this, Qs(failure->message));
    ShowValues();
    if (failure) {
        QLineEdit* field = FieldEdit(failure->field);
        // Comes after ShowValues so that the selection covers the text now in the field.
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
    m_busy = false;
    return !failure;
}

bool CHrbfSettingsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !m_busy && (watched == m_sigmaMax || watched == m_layerCount)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking over is not the person leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // When FocusOut arrives, Qt already reports the widget that gains the focus, so this
            // is where the person is going.
            QWidget* next = QApplication::focusWidget();
            // A recount here could open a message box in the middle of a click on the button. OK
            // performs it in accept instead, and leaving through Cancel shows no complaint about a
            // value being discarded.
            if (next == m_ok || next == m_cancel) m_recountPending = true;
            else Recount();
        }
    }
    // The event is passed on in every case, so the edit box still handles its own loss of focus.
    return QDialog::eventFilter(watched, event);
}

void CHrbfSettingsDlg::accept() {
    if (m_busy) return;
    // A value typed in sigma max or Numero Strati counts as left before OK reads the fields.
    QWidget* focus = QApplication::focusWidget();
    // The flag covers a move from the field to OK. The focus tests cover Enter, which triggers the
    // default button while the cursor is still in the field, so no FocusOut has occurred.
    const bool recount = m_recountPending || focus == m_sigmaMax || focus == m_layerCount;
    m_recountPending = false;
    // Recount has already shown its message and selected the field, so the dialog just stays open.
    if (recount && !Recount()) return;

    m_busy = true;
    // Starts from m_values so that values with no entry in Texts, such as the computed Gaussian
    // counts, are carried along.
    hrbf::HrbfParameters read = m_values;
    const auto failure = hrbf::ReadHrbfFields(Texts(), read, hrbf::kExchangeOrder);
    m_values = read;
    if (failure) {
        // m_busy is still set here, so the focus changes around the message do not start a
        // recount.
        RefuseField(this, FieldEdit(failure->field), failure->message);
        m_busy = false;
        return;
    }
    m_busy = false;
    // Reached only when every check has passed; after a failure or Cancel, m_result is not
    // assigned.
    m_result = m_values;
    QDialog::accept();
}

}  // namespace pavio
