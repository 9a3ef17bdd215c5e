#include "richtext/DocumentPrint.h"
#include "richtext/RichTextBuffer.h"
#include "tests/richtext/RtfTestSupport.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>

namespace {

// The left edge, in points, of the first occurrence of each word on the first page of a
// PDF, as pdftotext reads it.
std::map<QString, double> wordLefts(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    std::map<QString, double> lefts;
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        lefts.emplace(m.captured(2), m.captured(1).toDouble());
    }
    return lefts;
}

} // namespace

// Indents are measured on paper from the page margin in points, as the file gives them; the
// screen's pixels must not shrink them by the printer's resolution.
TEST(DocumentPrint, IndentsReachPaperAtTheirSizeAndHiddenTextStaysOff)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 "
        "\\pard\\fi2880 Firstline text\\par"
        "\\pard\\li1440 Quotation text\\par"
        "\\pard\\li1440\\ri1440\\qr Rightside\\par"
        "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-360\\li720 Listitem\\par"
        "\\pard Plain {\\v Secretword }visible\\par"
        "\\pard{\\pict\\pngblip\\picw40\\pich20\\picwgoal1440\\pichgoal720 " +
        test::pngBytes(40, 20, Qt::red).toHex() + "}\\par}";
    TRichTextBuffer buffer;
    QBuffer stream(&rtf);
    stream.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(stream);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
        PrintDocument(*buffer.Document(), writer);
    }
    const std::map<QString, double> at = wordLefts(pdf);
    const double margin = 72;
    const struct
    {
        const char* word;
        double left; // points from the paper's left edge
    } cases[] = {
        {"Firstline", margin + 144},
        {"Quotation", margin + 72},
        {"Listitem", margin + 36},
        {"Plain", margin},
    };
    for (const auto& c : cases) {
        const auto it = at.find(QString::fromLatin1(c.word));
        ASSERT_NE(it, at.end()) << c.word << " is not on the page";
        EXPECT_NEAR(it->second, c.left, 2.0) << c.word;
    }
    // Right-aligned text ends an inch before the right margin: A4 is 595 points wide.
    const auto right = at.find(QStringLiteral("Rightside"));
    ASSERT_NE(right, at.end());
    EXPECT_LT(right->second, 595 - margin - 72);
    EXPECT_GT(right->second, 595 - margin - 72 - 80);
    EXPECT_EQ(at.count(QStringLiteral("Secretword")), 0u);
    EXPECT_EQ(at.count(QStringLiteral("visible")), 1u);
    // The picture is on paper too.
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    images.waitForFinished(60000);
    EXPECT_GE(QString::fromUtf8(images.readAllStandardOutput()).count(QStringLiteral("image")), 1);
    // The document itself keeps its hidden text.
    EXPECT_TRUE(buffer.Document()->toPlainText().contains(QStringLiteral("Secretword")));
}
