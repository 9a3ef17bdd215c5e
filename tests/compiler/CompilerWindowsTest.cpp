/*
 * Drives the compiler's two windows: the progress window through its TCompileViews interface, and
 * the external-report window through ShowExternalReport. Both tests use the DialogsTest fixture,
 * whose `dialogs` member gives the save dialog its answer and records each dialog call. The report
 * window is modal, so its clicks are queued on a zero-delay timer and run inside its own event
 * loop before ShowExternalReport returns.
 */
#include "compiler/PrintForm.h"
#include "compiler/ProgressForm.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Adds nothing; it only names the DialogsTest fixture for these tests.
class CompilerWindows : public test::DialogsTest
{
};
} // namespace

TEST_F(CompilerWindows, ProgressWindowShowsPhaseAndGauges)
{
    TProgressForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Compilation Progress"));
    // Calls go through the base reference, so the test checks the interface the compilation uses.
    TCompileViews& views = form;
    views.SetAction(QStringLiteral("Compiling Chapters"));
    views.ShowProgress();
    views.SetGauge1(40);
    // An out-of-range value of 150 is expected to read back as 100, with the percentage text
    // hidden.
    views.SetGauge2(150);
    views.SetGauge3(7);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ActionLbl->text(), QStringLiteral("Compiling Chapters"));
    EXPECT_EQ(form.Gauge1->value(), 40);
    EXPECT_EQ(form.Gauge2->value(), 100);
    EXPECT_FALSE(form.Gauge2->isTextVisible());
    EXPECT_EQ(form.Gauge3->value(), 7);
    form.close(); // no title-bar close: only the compilation closes it
    EXPECT_TRUE(form.isVisible());
    // Cancel asks the run to stop; the next run starts without the request.
    EXPECT_FALSE(views.CancelRequested());
    // A click asks the run to stop; the button then stays disabled, with a tooltip, until the next
    // ShowProgress.
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(views.CancelRequested());
    EXPECT_FALSE(form.CancelBtn->isEnabled());
    EXPECT_FALSE(form.CancelBtn->toolTip().isEmpty());
    views.CloseProgress();
    EXPECT_FALSE(form.isVisible());
    // Reopening clears the earlier cancel request and enables the button again.
    views.ShowProgress();
    EXPECT_FALSE(views.CancelRequested());
    EXPECT_TRUE(form.CancelBtn->isEnabled());
    views.CloseProgress();
}

// The Close button keeps 8 pixels from the panel's right edge, and Save stays centred. For a panel
// 600 wide, and taking 73 as the button width, Close sits at 600 - 73 - 8 = 519 and Save at 300 -
// 36 = 264.
TEST_F(CompilerWindows, ReportWindowKeepsItsButtonsPlacedAndSavesTheReport)
{
    QLocale::setDefault(QLocale::c());
    TPrintForm form;
    const QString target = path(QStringLiteral("ExtFiles.txt"));
    // The save dialog will return this path as if the user had chosen it.
    dialogs.answerFile(target);
    // The report is modal: answer it from inside its own loop.
    QTimer::singleShot(0, &form, [&] {
        form.resize(600, 400);
        // Lets the resize and layout events run before the button positions are read.
        QTest::qWait(10);
        EXPECT_EQ(form.CloseBtn->x(), form.Panel1->width() - 73 - 8);
        EXPECT_EQ(form.SaveBtn->x(), form.Panel1->width() / 2 - 73 / 2);
        QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
        QTest::mouseClick(form.CloseBtn, Qt::LeftButton);
    });
    // Returns only after the queued click on Close ends the modal loop.
    form.ShowExternalReport(QStringLiteral("3 Externally Referenced Files"),
                            {QStringLiteral("a.pdf"), QStringLiteral("maps\\b.pdf"), QStringLiteral("c.txt")},
                            target, QStringLiteral("/books/Guide.dat"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("3 Externally Referenced Files"));
    // Exactly one dialog is expected, the save dialog, proposing the target path.
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].dialog.Title, QStringLiteral("Save External References To..."));
    EXPECT_EQ(dialogs.calls()[0].dialog.FileName, target);
    // The file holds the same CRLF report text that ExternalReportText builds.
    const QByteArray saved = test::readFile(target);
    EXPECT_TRUE(saved.startsWith("List of external files referenced by Guide.exe\r\nGenerated "));
    EXPECT_TRUE(saved.contains("\r\n\r\n\r\na.pdf\r\nmaps\\b.pdf\r\nc.txt\r\n\r\n\r\n*Remember"));
}
