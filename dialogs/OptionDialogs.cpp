/*
 * Turns option structs into radio buttons and check boxes and back again. Each constructor copies
 * the caller's options, runs InitOnOpen on the copy and only then sets the controls from it;
 * accept() reads the controls into the same copy and closes. The caller's struct is never written,
 * so the result has to be fetched through options() after OK. Radio choices travel as button-group
 * ids, check boxes as the ints 0 and 1.
 */
#include "dialogs/OptionDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/DialogSupport.h"

namespace pavio {
namespace {

// Any nonzero state ticks the box, while accept() writes back 0 or 1: a state of 2 passed here
// leaves as 1 after OK.
QCheckBox* Check(const QString& text, int id, int state, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    box->setChecked(state != 0);
    return box;
}

// For an index without a button, such as -1, button() returns null and nothing is checked, so a
// struct that holds no choice can still be shown.
void Select(QButtonGroup* group, int index) {
    if (auto* button = group->button(index)) button->setChecked(true);
}

}  // namespace

CTess2DOptionsDlg::CTess2DOptionsDlg(const Tess2DOptions& options, bool hrbfRunning, QWidget* parent)
    : QDialog(parent), m_options(options) {
    setObjectName(QStringLiteral("CTess2DOptionsDlg"));
    setWindowTitle(QStringLiteral("Tessellazione 2D"));
    // Has to come before the Check and Select calls below, which read m_options.
    InitOnOpen(m_options);

    auto* methodBox = new QGroupBox(QStringLiteral("Metodo"), this);
    m_method = new QButtonGroup(this);
    auto* methodLayout = new QVBoxLayout(methodBox);
    // The doubled ampersand shows as a single one; alone, Qt would take it as the mark of a
    // shortcut key.
    methodLayout->addWidget(
        NumberedRadio(QStringLiteral("Divide && Conquer"), control::kDivideAndConquer, m_method, 0, methodBox));
    methodLayout->addWidget(
        NumberedRadio(QStringLiteral("Incrementale"), control::kIncremental, m_method, 1, methodBox));

    auto* strategyBox = new QGroupBox(QStringLiteral("Strategia"), this);
    m_strategy = new QButtonGroup(this);
    auto* strategyLayout = new QVBoxLayout(strategyBox);
    strategyLayout->addWidget(
        NumberedRadio(QStringLiteral("Tagli solo verticali"), control::kVerticalCutsOnly, m_strategy, 0, strategyBox));
    strategyLayout->addWidget(NumberedRadio(QStringLiteral("Tagli verticali e orizzontali alternati"),
                                            control::kAlternatingCuts, m_strategy, 1, strategyBox));

    m_filter = Check(QStringLiteral("Filtraggio dei punti troppo vicini"), control::kFilter2D, m_options.filter, this);
    Select(m_method, m_options.method);
    Select(m_strategy, m_options.strategy);

    auto* left = new QVBoxLayout;
    left->addWidget(methodBox);
    left->addWidget(strategyBox);
    left->addWidget(m_filter);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    // Fills m_cancel, which the block below and reject() both dereference.
    layout->addLayout(OkCancelColumn(this, &m_cancel));

    if (hrbfRunning) {
        // A disabled box keeps its tick and accept() still reads it, so the filter comes back as
        // it was shown.
        m_filter->setEnabled(false);
        m_cancel->setEnabled(false);
    }
    FitAndCentre(this, 170, 167);
}

void CTess2DOptionsDlg::accept() {
    m_options.method = m_method->checkedId();  // -1 when nothing is chosen
    m_options.strategy = m_strategy->checkedId();
    m_options.filter = m_filter->isChecked() ? 1 : 0;
    QDialog::accept();
}

// hrbfRunning is not stored: the enabled state of the button carries it, so enabling Cancel again
// would also reopen this way out.
void CTess2DOptionsDlg::reject() {
    // With Cancel disabled, Esc and the close box do nothing either.
    if (!m_cancel->isEnabled()) return;
    QDialog::reject();
}

CTess3DOptionsDlg::CTess3DOptionsDlg(const Tess3DOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options) {
    setObjectName(QStringLiteral("CTess3DOptionsDlg"));
    setWindowTitle(QStringLiteral("Tessellazione 3D"));
    InitOnOpen(m_options);

    auto* group = new QGroupBox(QStringLiteral("Static"), this);
    m_delaunayCheck = Check(QStringLiteral("Controllo dei tetraedri di Delaunay"), control::kDelaunayCheck,
                            m_options.delaunayCheck, group);
    m_tetraCheck =
        Check(QStringLiteral("Controllo Tetraedri già creati"), control::kTetraCheck, m_options.tetraCheck, group);
    m_gridScale = Check(QStringLiteral("Impostare la scala della griglia uniforme"), control::kGridScale,
                        m_options.gridScale, group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_delaunayCheck);
    groupLayout->addWidget(m_tetraCheck);
    groupLayout->addWidget(m_gridScale);
    m_filter = Check(QStringLiteral("Filtraggio dei punti troppo vicini"), control::kFilter3D, m_options.filter, this);

    auto* left = new QVBoxLayout;
    left->addWidget(group);
    left->addWidget(m_filter);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    // No pointer is asked for, since nothing here disables Cancel later.
    layout->addLayout(OkCancelColumn(this, nullptr));
    FitAndCentre(this, 170, 127);
}

void CTess3DOptionsDlg::accept() {
    m_options.delaunayCheck = m_delaunayCheck->isChecked() ? 1 : 0;
    m_options.filter = m_filter->isChecked() ? 1 : 0;
    m_options.tetraCheck = m_tetraCheck->isChecked() ? 1 : 0;
    m_options.gridScale = m_gridScale->isChecked() ? 1 : 0;
    QDialog::accept();
}

}  // namespace pavio
