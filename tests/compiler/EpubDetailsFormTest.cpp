// The question before an EPUB export: the author, remembered per project, and a new
// identifier on request.
#include "compiler/EpubDetailsForm.h"
#include "editor/MainForm.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "project/EpubDetails.h"
#include "tests/compiler/EpubCheck.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/ModalSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

namespace {

class EpubDetailsFormTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        test::writeFile(path("app/TarnwickPro"), "#!/bin/sh\n");
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        context.ProgramPath = path("app/TarnwickPro");
        context.StartFolder = path("start");
        QDir().mkpath(context.StartFolder);
        test::writeFile(path("ch/one.rtf"), "{\\rtf1\\ansi The first walk.\\par}");
    }

    // A main window that closes ends the program's event loop: a short run of the loop
    // clears that for the next test.
    void TearDown() override
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        test::DialogsTest::TearDown();
    }

    QString makeProject(const QString& name)
    {
        TBookProject p(test::kProjectPassword);
        p.Prefs.AuthorText = QStringLiteral("Written by the Tarnwick Walking Club.");
        p.Chapters = {test::row(path("ch/one.rtf"), QStringLiteral("One"))};
        p.SectionModified = true;
        const QString file = path(name);
        p.SaveProjectAs(file);
        return file;
    }

    // Runs Export EPUB from the main window: the details form gets `answer` (which sees what
    // the form showed), the save dialog `epub`; the package document of the book.
    QString exportWith(TMainForm& form, const QString& epub, std::function<void(TEpubDetailsForm*)> answer)
    {
        test::onModal<TEpubDetailsForm>(std::move(answer));
        dialogs.answerFile(epub).answer(mbOK);
        form.ExportEpubMi->trigger();
        return test::readEpub(epub).text(QStringLiteral("OEBPS/content.opf"));
    }

    TRegistry registry{path("registry")};
    TBookProject project{test::kProjectPassword};
    TMainFormContext context;
};

QString identifierIn(const QString& opf)
{
    return QRegularExpression(QStringLiteral("<dc:identifier[^>]*>([^<]*)<")).match(opf).captured(1);
}

} // namespace

TEST_F(EpubDetailsFormTest, TheAuthorIsAskedAndRememberedPerProjectAndANewIdentifierOnlyOnRequest)
{
    const QString walks = makeProject(QStringLiteral("Walks.twk"));
    const QString other = makeProject(QStringLiteral("Other.twk"));
    TMainForm form(context);
    ASSERT_TRUE(project.LoadProject(walks));

    // The first export: no author yet, and the identifier is made with it.
    QString shownAuthor, shownIdentifier, newTip;
    bool newEnabled = true;
    QString opf = exportWith(form, path("a.epub"), [&](TEpubDetailsForm* f) {
        shownAuthor = f->AuthorEdit->text();
        shownIdentifier = f->IdentifierLabel->text();
        newEnabled = f->NewIdentifierBox->isEnabled();
        newTip = f->NewIdentifierBox->toolTip();
        f->AuthorEdit->setText(QStringLiteral("  Ann   Author "));
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(shownAuthor.isEmpty());
    EXPECT_THAT(shownIdentifier.toStdString(), ::testing::Not(::testing::HasSubstr("urn:uuid:")));
    EXPECT_FALSE(newEnabled) << "nothing to renew before the first export";
    EXPECT_THAT(newTip.toStdString(), ::testing::HasSubstr("no identifier yet")) << "a greyed box says why";
    EXPECT_THAT(opf.toStdString(), ::testing::HasSubstr("<dc:creator>Ann Author</dc:creator>"));
    const QString identifier = identifierIn(opf);
    ASSERT_FALSE(identifier.isEmpty());
    EXPECT_EQ(RememberedEpubAuthor(walks), QStringLiteral("Ann Author"));

    // The next export shows both; asked for, the book gets a new identifier.
    opf = exportWith(form, path("b.epub"), [&](TEpubDetailsForm* f) {
        shownAuthor = f->AuthorEdit->text();
        shownIdentifier = f->IdentifierLabel->text();
        f->NewIdentifierBox->setChecked(true);
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(shownAuthor, QStringLiteral("Ann Author"));
    EXPECT_EQ(shownIdentifier, identifier);
    const QString renewed = identifierIn(opf);
    EXPECT_NE(renewed, identifier);

    // Without the box ticked the identifier stays.
    opf = exportWith(form, path("c.epub"), [&](TEpubDetailsForm* f) {
        EXPECT_FALSE(f->NewIdentifierBox->isChecked());
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(identifierIn(opf), renewed);

    // Another project has its own author (none yet): an empty field names none.
    ASSERT_TRUE(project.LoadProject(other));
    opf = exportWith(form, path("d.epub"), [&](TEpubDetailsForm* f) {
        shownAuthor = f->AuthorEdit->text();
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(shownAuthor.isEmpty());
    EXPECT_THAT(opf.toStdString(), ::testing::Not(::testing::HasSubstr("dc:creator")));
    EXPECT_NE(identifierIn(opf), renewed);

    // Cancel ends the export before the save dialog.
    test::onModal<TEpubDetailsForm>(
        [](TEpubDetailsForm* f) { QTest::mouseClick(f->CancelBtn, Qt::LeftButton); });
    form.ExportEpubMi->trigger();
    EXPECT_FALSE(QFileInfo::exists(path("e.epub")));
    EXPECT_EQ(RememberedEpubAuthor(walks), QStringLiteral("Ann Author"));
}
