// Small helpers every Pavio dialog shares: dialog-unit sizes, centring on the
// screen, the program's message box and string conversion.
#pragma once

#include <QSize>
#include <QString>
#include <string>
#include <string_view>

class QButtonGroup;
class QDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace pavio {

inline QString Qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string Std(const QString& text) { return text.toUtf8().toStdString(); }

// A size given in dialog units, converted with the widget's font: a horizontal
// unit is a quarter of the average character width, a vertical one an eighth
// of the line height.
QSize DialogUnits(const QWidget* widget, int width, int height);

// Grows the window to at least its size in dialog units and puts it in the
// middle of the screen it is on (or the primary one).
void FitAndCentre(QWidget* window, int widthDlu, int heightDlu);

// The program's message box: caption "Pavio", warning icon, OK.
void ShowPavioMessage(QWidget* parent, const QString& text);

// A read-only edit box that shows a value, as the report dialogs use them.
QLineEdit* ReadOnlyBox(const QString& text, QWidget* parent);

// A radio button addressed by its control number, at `index` in its group.
QRadioButton* NumberedRadio(const QString& text, int id, QButtonGroup* group, int index, QWidget* parent);

// OK (1, default) above Cancel (2) at the right, as in every option dialog of the program.
QVBoxLayout* OkCancelColumn(QDialog* dialog, QPushButton** cancelOut);

// A field that failed validation: its message, then the focus back to it with its text selected.
void RefuseField(QWidget* dialog, QLineEdit* field, const std::string& message);

}  // namespace pavio
