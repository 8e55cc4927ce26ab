/*
 * Shows a text in a read-only window that does not block the rest of the program. The constructor
 * lays out the widgets; ShowText may then be called repeatedly, replacing the previous path and
 * text.
 */
#include "app/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pavio {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), m_text(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Pavio - Help"));
    setModal(false);
    m_text->setObjectName(QStringLiteral("HelpText"));
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Chiudi"));
    // The Close button has the reject role, so its click arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    // Room for the file's 80 columns and a good part of its lines.
    const QFontMetrics metrics(m_text->font());
    resize(metrics.horizontalAdvance(QLatin1Char('M')) * 86 + 40, metrics.lineSpacing() * 40 + 60);
}

void HelpWindow::ShowText(const QString& path, const QString& text) {
    m_path = path;
    m_text->setPlainText(text);
    m_text->moveCursor(QTextCursor::Start);
    show();
    // show() changes nothing for a window already open, so these two bring it in front.
    raise();
    activateWindow();
}

}  // namespace pavio
