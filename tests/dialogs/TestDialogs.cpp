// The modal dialogs through the port, as the document opens them: what they
// show, what they refuse and with which message, and what they hand back.
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "app/QtUserInterface.h"
#include "dialogs/InputDialogs.h"
#include "dialogs/OptionDialogs.h"
#include "dialogs/ReportDialogs.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace pavio;
using namespace pavio::testing;

namespace {

template <class W>
W* Child(QWidget* dialog, const char* name) {
    // The warning names the missing child before null is returned, since the callers use the
    // result without testing it.
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    if (!widget) qWarning("no child %s", name);
    return widget;
}

// Takes 1 for OK; any other id gives the button named "2", the one that cancels.
QPushButton* Button(QWidget* dialog, int id) { return Child<QPushButton>(dialog, id == 1 ? "1" : "2"); }

void PressEscape(QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }

bool CentredOnScreen(QWidget* dialog) {
    const QPoint centre = dialog->screen()->availableGeometry().center();
    // Allows 4 pixels in all, horizontal and vertical together, for rounding of odd sizes.
    return (dialog->geometry().center() - centre).manhattanLength() <= 4;
}

// Labels and boxes of a report dialog's group, top to bottom, as "label=value".
QStringList Rows(QWidget* dialog, const QString& group) {
    QStringList rows;
    for (auto* box : dialog->findChildren<QGroupBox*>()) {
        if (box->title() != group) continue;
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        // Relies on each grid row having a label in the first column and an edit box in the
        // second. The third, for the unit, may be empty.
        for (int r = 0; r < grid->rowCount(); ++r) {
            auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget());
            auto* edit = qobject_cast<QLineEdit*>(grid->itemAtPosition(r, 1)->widget());
            QString row = label->text() + "=" + edit->text();
            // The mark makes a field that can be edited differ from the expected row, so the
            // comparisons of rows also check that the boxes are read-only.
            if (!edit->isReadOnly()) row += " (editable)";
            if (QLayoutItem* unit = grid->itemAtPosition(r, 2))
                row += " " + qobject_cast<QLabel*>(unit->widget())->text();
            rows << row;
        }
    }
    return rows;
}

}  // namespace

// The port's calls block until their dialog closes, so each test gives WhenModal the actions first
// and makes the call afterwards. Values seen inside the actions are kept in locals and mostly
// checked once the call has returned.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void settingsRefusesOutOfRangeAndCancelKeepsTheValue();
    void settingsBounds_data();
    void settingsBounds();
    void gridSizeRefusesZeroAndEscCancels();
    void tess2DOptionsUnderHrbf();
    void tess2DOptionsHandBackTheChoice();
    void tess3DOptions();
    void reportsShowTheirRowsInOrder();
    void aboutShowsTheVersion();
    void fileDialogsUseThePatternAndAskBeforeReplacing();
    void waitCursorAndMessages();

private:
    QtUserInterface m_ui;
};

// Tries one refusal in full: the message, the dialog still open, the focus back in the field, and
// then a cancel that leaves the caller's 0.5 alone.
void TestDialogs::settingsRefusesOutOfRangeAndCancelKeepsTheValue() {
    double tolerance = 0.5;
    QString shown;
    QStringList messages;
    bool stayedOpen = false;
    bool focusBack = false;
    WhenModal<CSettingsDlg>([&](CSettingsDlg* dialog) {
        auto* edit = Child<QLineEdit>(dialog, "1002");
        shown = edit->text();
        QVERIFY(CentredOnScreen(dialog));
        SaveScreenshot(dialog, "CSettingsDlg");
        edit->setText("20");
        // Set up before the click on OK, because the message box runs its own loop inside that
        // click and nothing here would execute until it closed.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            messages << box->text();
            QCOMPARE(box->windowTitle(), QStringLiteral("Pavio"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            box->accept();
        });
        Button(dialog, 1)->click();
        stayedOpen = dialog->isVisible();
        focusBack = dialog->focusWidget() == edit;
        // Ends the dialog, which the refused OK left open; RunSettings would otherwise not return.
        Button(dialog, 2)->click();
    });
    QVERIFY(!m_ui.RunSettings(tolerance));
    QCOMPARE(shown, QStringLiteral("0.5"));
    QCOMPARE(messages, QStringList{"Digitare un numero compreso tra 0.0001 e 10."});
    QVERIFY(stayedOpen);
    QVERIFY(focusBack);
    QCOMPARE(tolerance, 0.5);
}

// The limits belong to the range: 0.0001 and 10 are both accepted. Zero falls below it, while text
// that is no number gets a message of its own. The value column counts only for accepted rows.
void TestDialogs::settingsBounds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("lowest") << "0.0001" << true << 0.0001 << "";
    QTest::newRow("highest") << "10" << true << 10.0 << "";
    QTest::newRow("zero") << "0" << false << 0.0 << "Digitare un numero compreso tra 0.0001 e 10.";
    QTest::newRow("not a number") << "mezzo" << false << 0.0 << "Digitare un numero.";
}

void TestDialogs::settingsBounds() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    QFETCH(QString, message);
    double tolerance = 0.5;
    QStringList messages;
    WhenModal<CSettingsDlg>([&](CSettingsDlg* dialog) {
        Child<QLineEdit>(dialog, "1002")->setText(text);
        // The message box is awaited only when a refusal is expected, so no waiting action is left
        // over to catch a box in a later test.
        if (!accepted) {
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                messages << box->text();
                box->accept();
            });
        }
        Button(dialog, 1)->click();
        // An accepted value has already closed the dialog; after a refusal Escape must do it.
        if (dialog->isVisible()) PressEscape(dialog);
    });
    QCOMPARE(m_ui.RunSettings(tolerance), accepted);
    // After a refusal the tolerance must still be the 0.5 it started with.
    QCOMPARE(tolerance, accepted ? value : 0.5);
    QCOMPARE(messages, accepted ? QStringList() : QStringList{message});
}

void TestDialogs::gridSizeRefusesZeroAndEscCancels() {
    // The starting 0 lies outside 1 to 100. The dialog shows it all the same, and OK refuses it
    // although nothing was typed.
    std::int32_t size = 0;
    QString shown;
    QStringList messages;
    // Starts as the opposite of what is expected, so the check fails if the dialog was not looked
    // at.
    bool hasCancel = true;
    WhenModal<CGridSizeDlg>([&](CGridSizeDlg* dialog) {
        shown = Child<QLineEdit>(dialog, "1005")->text();
        // Searches directly instead of through Child, which would warn about a button that is
        // meant to be absent.
        hasCancel = dialog->findChild<QPushButton*>("2") != nullptr;
        SaveScreenshot(dialog, "CGridSizeDlg");
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            messages << box->text();
            box->accept();
        });
        Button(dialog, 1)->click();
        // With no Cancel button, Escape is what closes the dialog without a value.
        PressEscape(dialog);
    });
    QVERIFY(!m_ui.RunGridSize(size));
    QCOMPARE(shown, QStringLiteral("0"));
    QVERIFY(!hasCancel);
    QCOMPARE(messages, QStringList{"Digitare un numero intero compreso tra 1 e 100."});
    QCOMPARE(size, 0);

    WhenModal<CGridSizeDlg>([&](CGridSizeDlg* dialog) {
        // 100 is the upper limit and is itself accepted.
        Child<QLineEdit>(dialog, "1005")->setText("100");
        Button(dialog, 1)->click();
    });
    QVERIFY(m_ui.RunGridSize(size));
    QCOMPARE(size, 100);
}

void TestDialogs::tess2DOptionsUnderHrbf() {
    Tess2DOptions options;  // as constructed: -1, 0, -1
    // Each flag starts opposite to its expected value, so the test cannot pass without the actions
    // having run.
    bool divide = false, alternating = false, filterEnabled = true, cancelEnabled = true, openAfterEsc = false;
    WhenModal<CTess2DOptionsDlg>([&](CTess2DOptionsDlg* dialog) {
        divide = Child<QRadioButton>(dialog, "1012")->isChecked();
        alternating = Child<QRadioButton>(dialog, "1015")->isChecked();
        filterEnabled = Child<QCheckBox>(dialog, "1011")->isEnabled();
        cancelEnabled = Button(dialog, 2)->isEnabled();
        SaveScreenshot(dialog, "CTess2DOptionsDlg-hrbf");
        PressEscape(dialog);  // HRBF cannot be left halfway
        openAfterEsc = dialog->isVisible();
        Button(dialog, 1)->click();
    });
    // The second argument opens the dialog in its HRBF form, where the filter and Cancel are
    // disabled and only OK closes it.
    QVERIFY(m_ui.RunTess2DOptions(options, true));
    QVERIFY(divide && alternating);
    QVERIFY(!filterEnabled && !cancelEnabled);
    QVERIFY(openAfterEsc);
    // The unset -1 values are replaced by what the dialog shows: 1012 stands for method 0, 1015
    // for strategy 1, and the disabled filter box for 0.
    QCOMPARE(options.method, 0);
    QCOMPARE(options.strategy, 1);
    QCOMPARE(options.filter, 0);
}

void TestDialogs::tess2DOptionsHandBackTheChoice() {
    Tess2DOptions options;
    WhenModal<CTess2DOptionsDlg>([&](CTess2DOptionsDlg* dialog) {
        QVERIFY(Child<QCheckBox>(dialog, "1011")->isEnabled() && Button(dialog, 2)->isEnabled());
        QVERIFY(!Child<QCheckBox>(dialog, "1011")->isChecked());
        SaveScreenshot(dialog, "CTess2DOptionsDlg");
        // Picks the other button of each pair, 1013 for method 1 and 1014 for strategy 0, so the
        // results differ from those of the HRBF form.
        Child<QRadioButton>(dialog, "1013")->click();
        Child<QRadioButton>(dialog, "1014")->click();
        Child<QCheckBox>(dialog, "1011")->click();
        Button(dialog, 1)->click();
    });
    QVERIFY(m_ui.RunTess2DOptions(options, false));
    QCOMPARE(options.method, 1);
    QCOMPARE(options.strategy, 0);
    QCOMPARE(options.filter, 1);

    Tess2DOptions untouched;
    WhenModal<CTess2DOptionsDlg>([&](CTess2DOptionsDlg* dialog) {
        Child<QRadioButton>(dialog, "1013")->click();
        Button(dialog, 2)->click();
    });
    QVERIFY(!m_ui.RunTess2DOptions(untouched, false));
    // The choice of 1013 was made in the dialog but cancelled, so the method keeps its initial -1.
    QCOMPARE(untouched.method, -1);
}

void TestDialogs::tess3DOptions() {
    Tess3DOptions options;
    QList<bool> opened;
    QString group;
    WhenModal<CTess3DOptionsDlg>([&](CTess3DOptionsDlg* dialog) {
        // The ids follow the order of the checks below: delaunayCheck, tetraCheck, gridScale,
        // filter.
        for (const char* id : {"1038", "1039", "1040", "1041"}) opened << Child<QCheckBox>(dialog, id)->isChecked();
        group = dialog->findChild<QGroupBox*>()->title();
        SaveScreenshot(dialog, "CTess3DOptionsDlg");
        // Turns one checked box off and one unchecked box on, so the opening state 1, 1, 0, 0 must
        // come back as 1, 0, 0, 1.
        Child<QCheckBox>(dialog, "1039")->click();
        Child<QCheckBox>(dialog, "1041")->click();
        Button(dialog, 1)->click();
    });
    QVERIFY(m_ui.RunTess3DOptions(options));
    QCOMPARE(opened, (QList<bool>{true, true, false, false}));
    QCOMPARE(group, QStringLiteral("Static"));
    QCOMPARE(options.delaunayCheck, 1);
    QCOMPARE(options.tetraCheck, 0);
    QCOMPARE(options.gridScale, 0);
    QCOMPARE(options.filter, 1);

    WhenModal<CTess3DOptionsDlg>([&](CTess3DOptionsDlg* dialog) { PressEscape(dialog); });
    Tess3DOptions cancelled;
    QVERIFY(!m_ui.RunTess3DOptions(cancelled));
    // A new Tess3DOptions holds 0 here although the dialog opens with that box checked, so 0 after
    // Escape shows that the dialog's state was not copied.
    QCOMPARE(cancelled.delaunayCheck, 0);
}

void TestDialogs::reportsShowTheirRowsInOrder() {
    // The counts are all different, so two rows that were swapped or filled from the wrong field
    // would show.
    Report2D r2;
    r2.name = "a.pnt";
    r2.path = "/dati/";
    r2.points = 10;
    r2.eliminated = 2;
    r2.triangulated = 8;
    r2.triangles = 9;
    r2.filterTime = 1.5f;
    r2.formatTime = 0.001f;
    r2.tessTime = 12.345678f;
    CReport2DDlg report2d(r2);
    QCOMPARE(report2d.windowTitle(), QStringLiteral("Final Report - 2D Tessellation"));
    QCOMPARE(Rows(&report2d, "File corrente"), (QStringList{"Nome=a.pnt", "Path=/dati/"}));
    // Times are written with six significant digits and no trailing zeros: 12.345678 becomes
    // 12.3457, and 1.5 stays 1.5.
    QCOMPARE(Rows(&report2d, "Dati Statistici"),
             (QStringList{"Numero Punti=10", "Numero Punti Eliminati=2", "Numero Punti Triangolati=8",
                          "Numero Triangoli=9", "Tempo filtraggio=1.5 (sec)", "Tempo Formattazione Dati=0.001 (sec)",
                          "Tempo Tessellazione=12.3457 (sec)"}));
    SaveScreenshot(&report2d, "CReport2DDlg");

    Report3D r3;
    // Only four counts are set, and the rest must appear as 0 instead of being left out. The inner
    // triangles come before the boundary ones in the dialog, though they are set here the other
    // way round.
    r3.tetrahedra = 4;
    r3.boundaryTriangles = 5;
    r3.innerTriangles = 6;
    r3.triangulated = 7;
    CReport3DDlg report3d(r3);
    QCOMPARE(report3d.windowTitle(), QStringLiteral("Final Report - 3D Tessellation"));
    QCOMPARE(
        Rows(&report3d, "Dati Statistici"),
        (QStringList{"Numero Punti=0", "Numero Punti Eliminati=0", "Numero Punti Triangolati=7", "Numero Tetraedri=4",
                     "Numero Triangoli=0", "Numero Triangoli Interni=6", "Numero Triangoli di Boudnary=5",
                     "Tempo filtraggio=0 (sec)", "Tempo Formattazione Dati=0 (sec)", "Tempo Tessellazione=0 (sec)"}));
    SaveScreenshot(&report3d, "CReport3DDlg");

    ReportHrbf rh;
    rh.samples = 400;
    rh.totalTime = 0.016f;
    CReportHrbfDlg reportHrbf(rh);
    QCOMPARE(reportHrbf.windowTitle(), QStringLiteral("Final Report - HRBF"));
    QCOMPARE(Rows(&reportHrbf, "Dati Statistici"),
             (QStringList{"Numero Punti=0", "Numero Punti Campionati=400", "Numero Triangoli=0",
                          "Tempo di calcolo dei coeff.=0 (sec)", "Tempo Campionamento=0 (sec)",
                          "Tempo Tessellazione=0 (sec)", "Tempo Totale=0.016 (sec)"}));
    SaveScreenshot(&reportHrbf, "CReportHrbfDlg");

    // Filled in member order, so 4 is the number of points and 2 the number of triangles.
    PropertiesData data{"m.mdl", 4, 2, "/dati/"};
    CPropertiesDlg properties(data);
    QCOMPARE(properties.windowTitle(), QStringLiteral("Proprietà..."));
    QCOMPARE(Rows(&properties, "Dati Modello"), (QStringList{"Punti=4", "Triangoli=2"}));

    // Shown modally through the port, each closes with OK and Esc alike.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        WhenModal<CReport3DDlg>([&](CReport3DDlg* dialog) {
            QVERIFY(CentredOnScreen(dialog));
            QTest::keyClick(dialog, static_cast<Qt::Key>(key));
        });
        // Returns only when the key press has closed the dialog, so a key it ignored would hold
        // the test here.
        m_ui.ShowReport3D(r3);
    }
}

void TestDialogs::aboutShowsTheVersion() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("Informazioni su PAVIO"));
    // Looks for the version within the label, which leaves the text around it free to change.
    QVERIFY(about.findChild<QLabel*>("version")->text().contains(QStringLiteral(PAVIO_VERSION)));
    QVERIFY(!about.findChild<QLabel*>("picture")->pixmap().isNull());
    SaveScreenshot(&about, "CAboutDlg");
}

void TestDialogs::fileDialogsUseThePatternAndAskBeforeReplacing() {
    ScopedTempDir dir;
    // The dialog only needs the file to exist; its content is not read here.
    WriteWholeFile(dir.File("cloud.pnt"), "0\n");
    const FileDialogOptions points{"pnt", "*.pnt"};

    QStringList filters;
    QString initial;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        // This is the name field of Qt's own file dialog, so the test depends on that one being
        // used and not the platform's.
        initial = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        SaveScreenshot(dialog, "OpenFileDialog");
        dialog->selectFile(QString::fromStdString(dir.File("cloud.pnt")));
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own checks on the name.
        static_cast<QDialog*>(dialog)->accept();
    });
    auto opened = m_ui.ChooseFileToOpen(points);
    QVERIFY(opened.has_value());
    QCOMPARE(opened->name, std::string("cloud.pnt"));
    QCOMPARE(opened->path, dir.File("cloud.pnt"));
    QCOMPARE(filters, QStringList{"*.pnt"});
    // The name field opens holding the pattern itself, not an empty text.
    QCOMPARE(initial, QStringLiteral("*.pnt"));

    // A name typed without extension gets the default one.
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        // No file of this name exists, with or without the extension, so no question about
        // replacing is expected and none is prepared for.
        dialog->selectFile(QString::fromStdString(dir.File("copy")));
        static_cast<QDialog*>(dialog)->accept();
    });
    auto saved = m_ui.ChooseFileToSave(points);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->name, std::string("copy.pnt"));

    // An existing file is replaced only when the person says so.
    QStringList asked;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(dir.File("cloud.pnt")));
        // The question appears inside accept() below and blocks it, so the answer has to be
        // arranged beforehand.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked << box->text();
            box->button(QMessageBox::No)->click();
        });
        static_cast<QDialog*>(dialog)->accept();
        // Answering No returns to the file dialog, which must then be cancelled so that
        // ChooseFileToSave can return without a value.
        if (dialog->isVisible()) dialog->reject();
    });
    QVERIFY(!m_ui.ChooseFileToSave(points).has_value());
    // Asked once only: Qt's dialog and the port must not both put the question.
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.front().contains("cloud.pnt"));
}

void TestDialogs::waitCursorAndMessages() {
    // Qt gives null when no override cursor is set, so the test starts from the ordinary pointer
    // and must end there.
    QVERIFY(!QApplication::overrideCursor());
    {
        // The wait cursor lasts as long as this object; leaving the block takes it away again.
        WaitCursor busy(m_ui);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // A message in a busy stretch shows the ordinary pointer, and the wait cursor comes back after it.
        Qt::CursorShape during = Qt::WaitCursor;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            during = QApplication::overrideCursor()->shape();
            QCOMPARE(box->windowTitle(), QStringLiteral("Pavio"));
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            SaveScreenshot(box, "message");
            box->accept();
        });
        m_ui.ShowMessage("Errore!! Impossibile aprire il file di punti richiesto");
        QCOMPARE(during, Qt::ArrowCursor);
        // The arrow must be undone when the message closes, while busy is still alive. Removing
        // the wait cursor altogether would leave null here.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QApplication::overrideCursor());
}

// Provides main() and the QApplication that the dialogs need.
QTEST_MAIN(TestDialogs)
#include "TestDialogs.moc"
