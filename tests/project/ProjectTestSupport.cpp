/*
 * Helpers for the project tests: cp turns UTF-8 literals into Windows-1252 bytes, two readers open
 * a saved project's archive, and storeList writes a chapter list through the project's own save.
 */
#include "tests/project/ProjectTestSupport.h"

#include "platform/Win1252.h"

namespace test {

QByteArray cp(const char* utf8)
{
    return Win1252::encode(QString::fromUtf8(utf8));
}

// Opens with the project password and keys each unpacked entry by its full name.
QMap<QString, QByteArray> ProjectTest::entries(const QString& path)
{
    TZipArchive zip;
    zip.SetZipName(path);
    zip.SetPassword(kProjectPassword);
    QMap<QString, QByteArray> out;
    const int n = zip.Count();
    for (int i = 0; i < n; ++i) {
        QByteArray bytes;
        zip.UnZipIndexToBuffer(i, bytes);
        out.insert(zip.FullName(i), bytes);
    }
    return out;
}

QString ProjectTest::comment(const QString& path, const QString& entry)
{
    TZipArchive zip;
    zip.SetZipName(path);
    const int at = zip.IndexOf(entry);
    // An absent entry or one without a comment gives an empty string.
    if (at < 0 || !zip.HasComment(at)) return {};
    return zip.FileComment(at);
}

void ProjectTest::storeList(const QList<TChapterEntry>& rows)
{
    project.Chapters = rows;
    // Marked modified as an edit would mark it before the project saves it.
    project.SectionModified = true;
    project.SaveToProject();
}

} // namespace test
