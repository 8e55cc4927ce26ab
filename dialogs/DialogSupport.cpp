/*
 * Builds and places the common parts of dialogs, naming numbered controls after their control
 * number so that callers can find them with findChild. Sizes pass through DialogUnits, which
 * FitAndCentre treats as a minimum rather than a fixed size. Validation failures go through
 * RefuseField, which reports by ShowPavioMessage and then returns the person to the field.
 */
#include "dialogs/DialogSupport.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "model/DialogData.h"

namespace pavio {

QSize DialogUnits(const QWidget* widget, int width, int height) {
    const QFontMetrics metrics(widget->font());
    const double unitX = metrics.averageCharWidth() / 4.0;
    const double unitY = metrics.height() / 8.0;
    // Adding 0.5 before the cut rounds to the nearest pixel. With a character width of 6 and a
    // line height of 13, 250 by 205 units give 375 by 333 pixels.
    return {static_cast<int>(width * unitX + 0.5), static_cast<int>(height * unitY + 0.5)};
}

void FitAndCentre(QWidget* window, int widthDlu, int heightDlu) {
    window->adjustSize();
    const QSize wanted = DialogUnits(window, widthDlu, heightDlu).expandedTo(window->sizeHint());
    window->resize(wanted.expandedTo(window->minimumSizeHint()));
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The available area leaves out task bars and carries the screen's own offset, so centring
    // also works on a second screen.
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void ShowPavioMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pavio"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("PavioMessage"));
    box.exec();
}

QLineEdit* ReadOnlyBox(const QString& text, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    box->setReadOnly(true);
    // Shows a long value from its beginning instead of its end.
    box->setCursorPosition(0);
    // A read-only box looks like a disabled one, as the person expects of a value they cannot edit.
    box->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    box->setPalette(palette);
    return box;
}

QRadioButton* NumberedRadio(const QString& text, int id, QButtonGroup* group, int index, QWidget* parent) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QString::number(id));
    // The group knows the button by index, not by control number, so checkedId returns the index.
    group->addButton(radio, index);
    return radio;
}

QVBoxLayout* OkCancelColumn(QDialog* dialog, QPushButton** cancelOut) {
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QString::number(control::kOk));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QString::number(control::kCancel));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* column = new QVBoxLayout;
    column->addWidget(ok);
    column->addWidget(cancel);
    column->addStretch();
    if (cancelOut) *cancelOut = cancel;
    return column;
}

void RefuseField(QWidget* dialog, QLineEdit* field, const std::string& message) {
    // The message box blocks until dismissed, so the focus is set only after it has closed.
    ShowPavioMessage(dialog, Qs(message));
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

}  // namespace pavio
