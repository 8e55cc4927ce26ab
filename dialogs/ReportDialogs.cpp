/*
 * Shows finished results as captioned rows beside a picture. RowsOf turns the data into rows,
 * CReportDlg builds the window from them and a Look, and the report classes differ just in the
 * rows and the Look they pass to it. Nothing is kept in members: the texts go straight into child
 * widgets. The About box has its own layout but shares the OK button and the picture helper.
 */
#include "dialogs/ReportDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/DialogSupport.h"

// Q_INIT_RESOURCE must be used outside any namespace, hence its place above pavio. Without the
// call, resources linked in from a static library may stay unregistered and the picture paths
// would not resolve.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace pavio {
namespace {

// Lays out one row per line: label, value box and, for rows marked as seconds, the unit in a third
// column. The box takes the label text as its object name, so a value can be found by its caption.
QGroupBox* RowGroup(const QString& title, const std::vector<DialogRow>& rows, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    int line = 0;
    for (const DialogRow& row : rows) {
        auto* label = new QLabel(Qs(row.label), group);
        auto* box = ReadOnlyBox(Qs(row.value), group);
        box->setObjectName(Qs(row.label));
        box->setMinimumWidth(DialogUnits(box, 60, 0).width());
        label->setBuddy(box);
        grid->addWidget(label, line, 0);
        grid->addWidget(box, line, 1);
        if (row.seconds) grid->addWidget(new QLabel(QStringLiteral("(sec)"), group), line, 2);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    return group;
}

QPushButton* OkButton(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QString::number(control::kOk));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

QLabel* Picture(const QString& resource, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("picture"));
    label->setPixmap(DialogPicture(resource, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

QPixmap DialogPicture(const QString& resource, int size, qreal devicePixelRatio) {
    InitDialogResources();
    // Allocated in device pixels: size 100 at ratio 1.5 gives 150 by 150.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // A new pixmap holds undefined pixels, which would show wherever the drawing is transparent.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // Set after painting, so the drawing fills the 150 real pixels while the label lays them out
    // as 100.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

CReportDlg::CReportDlg(const ReportLayout& rows, const Look& look, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromLatin1(look.className));
    setWindowTitle(Qs(rows.caption));

    auto* right = new QVBoxLayout;
    QGroupBox* groups[] = {RowGroup(QStringLiteral("File corrente"), rows.fileRows, this),
                           RowGroup(QString::fromUtf8(look.statGroup), rows.statRows, this)};
    // One label column for both groups, so their boxes line up.
    int labelWidth = 0;
    // Takes the widest label of both groups: with 90 and 120 pixels, both columns get 120. The
    // "(sec)" labels are visited too, which matters only if one is wider than the captions.
    for (QGroupBox* group : groups)
        for (QLabel* label : group->findChildren<QLabel*>())
            labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QGroupBox* group : groups) {
        // The cast holds because RowGroup gives its group a QGridLayout.
        static_cast<QGridLayout*>(group->layout())->setColumnMinimumWidth(0, labelWidth);
        right->addWidget(group);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton(this));
    right->addLayout(buttons);

    auto* left = new QVBoxLayout;
    left->addWidget(Picture(QString::fromLatin1(look.picture), look.pictureSize, this));
    left->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    FitAndCentre(this, look.widthDlu, look.heightDlu);
}

// The rows and the Look are temporaries, gone once this call ends; the base constructor keeps no
// reference to either.
CPropertiesDlg::CPropertiesDlg(const PropertiesData& data, QWidget* parent)
    : CReportDlg(RowsOf(data), {"CPropertiesDlg", "Dati Modello", ":/pictures/properties.svg", 75, 256, 133}, parent) {}

CReport2DDlg::CReport2DDlg(const Report2D& report, QWidget* parent)
    : CReportDlg(RowsOf(report), {"CReport2DDlg", "Dati Statistici", ":/pictures/report.svg", 100, 382, 162}, parent) {}

CReport3DDlg::CReport3DDlg(const Report3D& report, QWidget* parent)
    : CReportDlg(RowsOf(report), {"CReport3DDlg", "Dati Statistici", ":/pictures/report.svg", 100, 382, 221}, parent) {}

CReportHrbfDlg::CReportHrbfDlg(const ReportHrbf& report, QWidget* parent)
    : CReportDlg(RowsOf(report), {"CReportHrbfDlg", "Dati Statistici", ":/pictures/report.svg", 100, 382, 162},
                 parent) {}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("Informazioni su PAVIO"));

    auto* text = new QVBoxLayout;
    // PAVIO_VERSION has to be a string literal, as QStringLiteral accepts nothing else.
    auto* version = new QLabel(QStringLiteral("Pavio versione %1").arg(QStringLiteral(PAVIO_VERSION)), this);
    version->setObjectName(QStringLiteral("version"));
    text->addWidget(version);
    text->addWidget(new QLabel(QStringLiteral("Tessellazione di insiemi di punti 3D: 2D, 3D e HRBF"), this));
    text->addWidget(new QLabel(QStringLiteral("Triangolazione 2D con la libreria Triangle"), this));
    text->addStretch();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OkButton(this));
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Picture(QStringLiteral(":/pictures/pavio.svg"), 48, this), 0, Qt::AlignTop);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);
    FitAndCentre(this, 266, 66);
}

}  // namespace pavio
