// The HRBF settings dialog as the person uses it: what it shows when it opens,
// the recount when sigma max or Numero Strati is left, what OK refuses and with
// which message, and what it hands back.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "dialogs/HrbfSettingsDlg.h"
#include "tests/app/GuiTestSupport.h"

using namespace pavio;
using namespace pavio::testing;
using hrbf::HrbfBounds;
using hrbf::HrbfParameters;

namespace {

// The fields are found by their control id, which is their object name in decimal. An id that is
// not there gives null.
QLineEdit* Edit(QWidget* dialog, int id) { return dialog->findChild<QLineEdit*>(QString::number(id)); }
QRadioButton* Radio(QWidget* dialog, int id) { return dialog->findChild<QRadioButton*>(QString::number(id)); }
QPushButton* Button(QWidget* dialog, int id) { return dialog->findChild<QPushButton*>(QString::number(id)); }

// Focus moves only in the active window, and a busy X server activates a new one late.
void Activate(QWidget* dialog) {
    dialog->activateWindow();
    // Only warns when the wait runs out. The test goes on, and the warning in the log explains a
    // later failure about focus.
    if (!QTest::qWaitForWindowActive(dialog)) qWarning("the dialog did not become active");
}

// Types into a field and leaves it with Tab, as the person does.
void TypeAndLeave(QWidget* dialog, int id, const QString& text) {
    Activate(dialog);  // again after a message box
    QLineEdit* edit = Edit(dialog, id);
    edit->setFocus(Qt::MouseFocusReason);
    // The selection makes the typed text replace the old value; otherwise "4" typed into a field
    // holding "3" would be added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Tab moves the focus away, and losing it is what makes the dialog read the field and recount.
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Joins the three derived fields, so one comparison covers both counts and the step:
// "50,26,2.04778" is 50 by 26 at a step of 2.04778.
QString Counts(QWidget* dialog) {
    return Edit(dialog, 1061)->text() + "," + Edit(dialog, 1062)->text() + "," + Edit(dialog, 1079)->text();
}

const HrbfBounds kBox{0, 100, 0, 50, 0, 10};
// Differs from kBox only in the 3000, which takes the first count past the limit of 1000 at the
// default sigma.
const HrbfBounds kWide{0, 3000, 0, 50, 0, 10};

}  // namespace

// Where a test uses WhenModal, it hands over the person's actions before calling exec(), which
// does not return until the dialog closes. The actions must therefore end by closing it, with
// button 1 for OK or with button 2 or Escape to cancel.
class TestHrbfSettingsDlg : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheDefaultsAndTheirCounts();
    void leavingLayersOrSigmaRecounts();
    void countsAboveAThousandAreRefusedUntilSigmaBringsThemBack();
    void sigmaZeroLeavesTheCountsEmptyAndOkRefused();
    void aValueOutOfRangeIsRefusedAndShownAsBefore();
    void okHandsBackTheValuesAndCancelNothing();
    void returnInSigmaMaxRecountsBeforeOk();
};

void TestHrbfSettingsDlg::opensWithTheDefaultsAndTheirCounts() {
    HrbfParameters params;
    params.sigmaMax = 5;  // not kept between runs: the dialog opens with the defaults
    CHrbfSettingsDlg dialog(params, kBox);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("HRBF Settings..."));
    QCOMPARE(Edit(&dialog, 1065)->text(), QStringLiteral("12"));
    QCOMPARE(Edit(&dialog, 1060)->text(), QStringLiteral("3"));
    // The counts agree with the extent over the step, rounded up, plus one: 100 / 2.04778 is 48.8,
    // giving 50, and 50 / 2.04778 is 24.4, giving 26.
    QCOMPARE(Counts(&dialog), QStringLiteral("50,26,2.04778"));
    QCOMPARE(Edit(&dialog, 1063)->text(), QStringLiteral("0.6"));
    QCOMPARE(Edit(&dialog, 1064)->text(), QStringLiteral("2"));
    QVERIFY(Radio(&dialog, 1054)->isChecked() && Radio(&dialog, 1059)->isChecked());
    QVERIFY(!Edit(&dialog, 1061)->isEnabled() && !Edit(&dialog, 1062)->isEnabled());
    QVERIFY(Edit(&dialog, 1079)->isReadOnly());
    QVERIFY(Edit(&dialog, 1065)->isEnabled() && Edit(&dialog, 1060)->isEnabled());

    // The other two modes are shown but cannot be chosen.
    QVERIFY(!Radio(&dialog, 1055)->isEnabled() && !Radio(&dialog, 1056)->isEnabled());
    // The dialog is shown without exec(), so the clicks can be sent straight from the test.
    dialog.show();
    Activate(&dialog);
    QTest::mouseClick(Radio(&dialog, 1055), Qt::LeftButton);
    QTest::mouseClick(Radio(&dialog, 1056), Qt::LeftButton);
    QVERIFY(Radio(&dialog, 1054)->isChecked());
    const QPoint centre = dialog.screen()->availableGeometry().center();
    QVERIFY((dialog.geometry().center() - centre).manhattanLength() <= 4);
    SaveScreenshot(&dialog, "CHrbfSettingsDlg");
}

void TestHrbfSettingsDlg::leavingLayersOrSigmaRecounts() {
    HrbfParameters params;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        TypeAndLeave(dialog, 1060, "4");
        // One more layer halves the step from 2.04778 to 1.02389, so the first count becomes 98 +
        // 1 = 99.
        QCOMPARE(Counts(dialog), QStringLiteral("99,50,1.02389"));
        // Back to three layers, so the next result depends on sigma alone. Twice the sigma doubles
        // the step to 4.09556, and 100 over that is 24.4, giving 26.
        TypeAndLeave(dialog, 1060, "3");
        TypeAndLeave(dialog, 1065, "24");
        QCOMPARE(Counts(dialog), QStringLiteral("26,14,4.09556"));
        // The error and the step change nothing else.
        TypeAndLeave(dialog, 1063, "2");
        TypeAndLeave(dialog, 1064, "0.5");
        QCOMPARE(Counts(dialog), QStringLiteral("26,14,4.09556"));
        Button(dialog, 1)->click();
    });
    CHrbfSettingsDlg dialog(params, kBox);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(params.sigmaMax, 24.0f);
    QCOMPARE(params.layerCount, 3);
    QCOMPARE(params.gaussiansX, 26);
    QCOMPARE(params.errorThreshold, 2.0f);
    QCOMPARE(params.samplingStep, 0.5f);
}

void TestHrbfSettingsDlg::countsAboveAThousandAreRefusedUntilSigmaBringsThemBack() {
    HrbfParameters params;
    MessageCatcher messages;  // accepts every message box, so an unexpected one fails the test rather than hangs it
    bool stayedOpen = false;
    QString wideCount;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        wideCount = Edit(dialog, 1061)->text();
        // At the default sigma the wide box needs about 1465 steps along its long side, so OK must
        // refuse and leave the dialog open.
        Button(dialog, 1)->click();
        stayedOpen = dialog->isVisible();
        // Leaving sigma max reads it before the stale counts, so they come back in range.
        TypeAndLeave(dialog, 1065, "24");
        Button(dialog, 1)->click();
    });
    CHrbfSettingsDlg dialog(params, kWide);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(wideCount.toInt() > 1000);
    // Exactly one message: the second OK went through, because sigma 24 doubles the step and
    // brings the count under 1000.
    QCOMPARE(messages.texts, QStringList{"Digitare un numero intero compreso tra 1 e 1000."});
    QVERIFY(stayedOpen);
    QCOMPARE(params.sigmaMax, 24.0f);
    QVERIFY(params.gaussiansX <= 1000);
}

void TestHrbfSettingsDlg::sigmaZeroLeavesTheCountsEmptyAndOkRefused() {
    HrbfParameters params;
    MessageCatcher messages;
    QString counts;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        // Sigma 0 is within the accepted range, so leaving the field raises no message. The step
        // becomes 0, no count can be derived from it, and OK then refuses the empty fields.
        TypeAndLeave(dialog, 1065, "0");
        counts = Counts(dialog);
        Button(dialog, 1)->click();
        // The refused OK leaves the dialog open, so it has to be closed here for exec() to return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    CHrbfSettingsDlg dialog(params, kBox);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(counts, QStringLiteral(",,0"));
    QCOMPARE(messages.texts, QStringList{"Digitare un numero intero compreso tra 1 e 1000."});
}

void TestHrbfSettingsDlg::aValueOutOfRangeIsRefusedAndShownAsBefore() {
    HrbfParameters params;
    MessageCatcher messages;
    QString shown;
    bool focusBack = false;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        // 30 is above the limit of 24, so the refusal comes on leaving the field: the text goes
        // back to 12 and the focus returns to it.
        TypeAndLeave(dialog, 1065, "30");
        shown = Edit(dialog, 1065)->text();
        focusBack = dialog->focusWidget() == Edit(dialog, 1065);
        TypeAndLeave(dialog, 1064, "20");  // no recount: only OK reads it
        Button(dialog, 1)->click();
        Button(dialog, 2)->click();
    });
    CHrbfSettingsDlg dialog(params, kBox);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // The order tells where each refusal arose: sigma on leaving its field, the sampling step only
    // when OK was pressed.
    QCOMPARE(messages.texts,
             (QStringList{"Digitare un numero compreso tra 0 e 24.", "Digitare un numero compreso tra 0.01 e 10."}));
    QCOMPARE(messages.captions, (QStringList{"Pavio", "Pavio"}));
    QCOMPARE(shown, QStringLiteral("12"));
    QVERIFY(focusBack);
}

void TestHrbfSettingsDlg::okHandsBackTheValuesAndCancelNothing() {
    HrbfParameters params;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        // The dialog opens with 1059 chosen, so this click changes the strategy, and fieldStrategy
        // must come back as 1.
        Radio(dialog, 1058)->click();
        TypeAndLeave(dialog, 1063, "0.001");
        Button(dialog, 1)->click();
    });
    CHrbfSettingsDlg dialog(params, kBox);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(params.fieldStrategy, 1);
    QCOMPARE(params.errorThreshold, 0.001f);
    QCOMPARE(params.selectionMode, 0);
    // The field shows 2.04778, but the full value is handed back, so it must not be read from the
    // displayed text.
    QCOMPARE(params.dxcMin, static_cast<float>(2.04778156996587));
    QCOMPARE(params.gaussiansY, 26);

    HrbfParameters untouched;
    untouched.sigmaMax = 7;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        // Leaving the field recounts inside the dialog. Neither sigma nor the counts may reach the
        // caller's parameters until OK, so 7 and 0 must survive.
        TypeAndLeave(dialog, 1065, "20");
        Button(dialog, 2)->click();
    });
    CHrbfSettingsDlg cancelled(untouched, kBox);
    QCOMPARE(cancelled.exec(), int(QDialog::Rejected));
    QCOMPARE(untouched.sigmaMax, 7.0f);
    QCOMPARE(untouched.gaussiansX, 0);
}

void TestHrbfSettingsDlg::returnInSigmaMaxRecountsBeforeOk() {
    HrbfParameters params;
    WhenModal<CHrbfSettingsDlg>([&](CHrbfSettingsDlg* dialog) {
        Activate(dialog);
        QLineEdit* sigma = Edit(dialog, 1065);
        sigma->setFocus(Qt::MouseFocusReason);
        sigma->selectAll();
        QTest::keyClicks(sigma, "6");
        // Return presses OK while the focus is still in the field, so the recount that Tab would
        // have caused has to happen on the way.
        QTest::keyClick(sigma, Qt::Key_Return);
    });
    CHrbfSettingsDlg dialog(params, kBox);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(params.sigmaMax, 6.0f);
    // Half the default sigma halves the step to 1.02389, which gives 99. The old count of 50 here
    // would mean that OK had used values from before the edit.
    QCOMPARE(params.gaussiansX, 99);  // the counts of sigma 6, not of 12
}

// Supplies main() with a QApplication and runs the private slots one after another.
QTEST_MAIN(TestHrbfSettingsDlg)
#include "HrbfSettingsDlgTest.moc"
