// Every test process gets a private home, configuration, data and temporary folder, so
// that no test touches the real home or sees another test's files.
#include <QDir>
#ifdef TW_UI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tw-test-XXXXXX"));
    if (!home.isValid()) return 2;
    const std::string root = home.path().toStdString();
    for (const char* sub : {"home", "config", "data", "tmp"})
        QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
