// Help.txt shown by Pavio itself where the desktop's text editor cannot be
// started: the text read-only, in a monospace font, in a window beside the
// main one that stays open while the person works.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace pavio {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent);

    // Shows `text`, read from `path`, from its top.
    void ShowText(const QString& path, const QString& text);
    QPlainTextEdit* textBox() const { return m_text; }
    const QString& path() const { return m_path; }

private:
    QPlainTextEdit* m_text;
    QString m_path;
};

}  // namespace pavio
