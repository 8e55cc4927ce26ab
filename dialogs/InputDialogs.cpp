/*
 * Asks for one number in a small dialog and hands it back through a member. The constructor turns
 * the starting value into text for the line edit, and accept() parses that text against fixed
 * limits. A refusal returns before QDialog::accept() runs, so the member keeps its old value and
 * the person can correct the text. After Cancel or Esc the getters still give the number the
 * dialog was opened with.
 */
#include "dialogs/InputDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/DialogSupport.h"
#include "model/DialogData.h"

namespace pavio {
namespace {

// The object name is the control id in decimal, so findChild can reach the button by number.
QPushButton* Button(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    return button;
}

}  // namespace

CSettingsDlg::CSettingsDlg(double tolerance, QWidget* parent) : QDialog(parent), m_tolerance(tolerance) {
    setObjectName(QStringLiteral("CSettingsDlg"));
    setWindowTitle(QStringLiteral("Settings"));

    auto* group = new QGroupBox(QStringLiteral("Filtering"), this);
    auto* label = new QLabel(QStringLiteral("Tollerance"), group);
    m_edit = new QLineEdit(Qs(FormatDouble(m_tolerance)), group);
    m_edit->setObjectName(QString::number(control::kTolerance));
    label->setBuddy(m_edit);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(label);
    groupLayout->addWidget(m_edit, 1);

    auto* ok = Button(QStringLiteral("OK"), control::kOk, this);
    auto* cancel = Button(QStringLiteral("Cancel"), control::kCancel, this);
    ok->setDefault(true);
    // accept is virtual, so a connection made to QDialog::accept still runs the override and its
    // range check. Enter in the edit takes the same path, OK being the default button.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    m_edit->setFocus();
    // With the old number selected, the first key typed replaces it.
    m_edit->selectAll();
    FitAndCentre(this, 186, 42);
}

void CSettingsDlg::accept() {
    std::string message;
    auto value = ParseDoubleInRange(Std(m_edit->text()), kToleranceMin, kToleranceMax, message);
    if (!value) return RefuseField(this, m_edit, message);
    m_tolerance = *value;
    QDialog::accept();
}

CGridSizeDlg::CGridSizeDlg(std::int32_t size, QWidget* parent) : QDialog(parent), m_size(size) {
    setObjectName(QStringLiteral("CGridSizeDlg"));
    setWindowTitle(QStringLiteral("Insert new UG size"));
    m_edit = new QLineEdit(Qs(FormatInt(m_size)), this);
    m_edit->setObjectName(QString::number(control::kGridSize));
    // No Cancel button: Esc still closes the dialog as Cancel.
    auto* ok = Button(QStringLiteral("OK"), control::kOk, this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_edit, 1);
    layout->addWidget(ok);
    m_edit->setFocus();
    m_edit->selectAll();
    FitAndCentre(this, 140, 26);
}

void CGridSizeDlg::accept() {
    std::string message;
    auto value = ParseIntInRange(Std(m_edit->text()), kGridSizeMin, kGridSizeMax, message);
    if (!value) return RefuseField(this, m_edit, message);
    // Reached only after the range check, so size() can lie outside the limits only if the caller
    // passed such a value in.
    m_size = *value;
    QDialog::accept();
}

}  // namespace pavio
