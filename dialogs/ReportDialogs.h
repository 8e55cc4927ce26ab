// The dialogs that only show values: Properties, the three final reports and
// About. The rows come from the core's RowsOf, in the order the person reads
// them, so the batch front end prints the very same lines.
#pragma once

#include <QDialog>

#include "model/DialogData.h"

namespace pavio {

// Caption, a picture at the left, the "File corrente" group and one group of
// statistics, all in read-only boxes; OK closes it.
class CReportDlg : public QDialog {
    Q_OBJECT
public:
    struct Look {
        const char* className;
        const char* statGroup;  // "Dati Statistici" or "Dati Modello"
        const char* picture;    // resource path of the picture
        int pictureSize;        // pixels, square
        int widthDlu, heightDlu;
    };
    CReportDlg(const ReportLayout& rows, const Look& look, QWidget* parent = nullptr);
};

class CPropertiesDlg : public CReportDlg {
    Q_OBJECT
public:
    explicit CPropertiesDlg(const PropertiesData& data, QWidget* parent = nullptr);
};

class CReport2DDlg : public CReportDlg {
    Q_OBJECT
public:
    explicit CReport2DDlg(const Report2D& report, QWidget* parent = nullptr);
};

class CReport3DDlg : public CReportDlg {
    Q_OBJECT
public:
    explicit CReport3DDlg(const Report3D& report, QWidget* parent = nullptr);
};

class CReportHrbfDlg : public CReportDlg {
    Q_OBJECT
public:
    explicit CReportHrbfDlg(const ReportHrbf& report, QWidget* parent = nullptr);
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The picture of a dialog, drawn from its vector resource at the screen's pixel density.
QPixmap DialogPicture(const QString& resource, int size, qreal devicePixelRatio);

}  // namespace pavio
