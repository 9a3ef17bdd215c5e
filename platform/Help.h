#pragma once

#include <QString>

#include <functional>

// The help layer: windows open the manual by context number. The program installs the
// handler that shows a topic in its help window; without one, a request says which topic
// was asked for and that the manual is not installed. Tests install a handler that
// records the numbers.
using THelpHandler = std::function<void(int topic)>;

// Topics that are no context number of a control: the contents of the manual, and the
// page that explains the help window itself. Topic 0 asks for the page of the window
// that is active.
constexpr int HelpTopicContents = -1;
constexpr int HelpTopicHelpOnHelp = -2;
constexpr int HelpTopicActiveWindow = 0;

// Opens help topic `topic` through the installed handler.
void HelpContext(int topic);

// Installs `handler` (an empty one restores the default) and returns the previous one.
THelpHandler SetHelpHandler(THelpHandler handler);

// Opens the contents of the manual ("Help Topics").
void HelpContents();
// Opens the page that explains how to use help ("Help on Help").
void HelpOnHelp();

// The help file the program is set up with: "Manual.hlp" in the program's folder by
// default. The manual is bundled with the program, so this name stands for it; a folder
// named here that holds the manual's pages is read instead (a newer manual, say).
QString HelpFile();
void SetHelpFile(const QString& path);

// The text the default handler shows for a topic.
QString HelpNotInstalledMessage(int topic);

// The same layer as the dialogs reach it.
class THelp
{
public:
    static void ShowContext(int context) { HelpContext(context); }
    // The last context asked for (0 before any request).
    static int LastContext();
    static THelpHandler SetHandler(THelpHandler handler) { return SetHelpHandler(std::move(handler)); }
};
