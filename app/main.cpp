// pavio: the desktop program. One optional argument: a document, point, model
// or VRML file to open.
#include <QApplication>

#include "app/CPavio11App.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pavio"));
    QApplication::setApplicationVersion(QStringLiteral(PAVIO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pavio"));
    pavio::CPavio11App pavio;
    if (!pavio.InitInstance(QApplication::arguments().mid(1))) return 1;
    return application.exec();
}
