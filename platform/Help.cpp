/*
 * Routes help requests by topic number to one installed handler kept in a function-local static,
 * and remembers the last topic asked for. With no handler, each request shows an information
 * message naming the topic. The help file name is kept the same way and starts as "Manual.hlp".
 */
#include "platform/Help.h"

#include "platform/Dialogs.h"

namespace {

THelpHandler& handler()
{
    static THelpHandler installed;
    return installed;
}

int g_lastContext = 0;

QString& helpFile()
{
    static QString file = QStringLiteral("Manual.hlp");
    return file;
}

} // namespace

QString HelpNotInstalledMessage(int topic)
{
    return QStringLiteral("Help topic %1 is not available: the manual is not installed with this version of "
                          "Tarnwick Pro.")
        .arg(topic);
}

void HelpContext(int topic)
{
    // Recorded first, so LastContext changes even when no handler is installed.
    g_lastContext = topic;
    if (handler()) {
        handler()(topic);
        return;
    }
    ShowInformation(HelpNotInstalledMessage(topic));
}

void HelpContents()
{
    HelpContext(HelpTopicContents);
}

void HelpOnHelp()
{
    HelpContext(HelpTopicHelpOnHelp);
}

QString HelpFile()
{
    return helpFile();
}

void SetHelpFile(const QString& path)
{
    helpFile() = path;
}

THelpHandler SetHelpHandler(THelpHandler next)
{
    THelpHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

int THelp::LastContext()
{
    return g_lastContext;
}
