#pragma once

#include <QString>

#include <functional>

// The help layer: windows open the manual by context number. The program installs the
// handler that shows a topic; until the manual is part of the program, a request says
// which topic was asked for and that the manual is not installed. Tests install a
// handler that records the numbers.
using THelpHandler = std::function<void(int topic)>;

// Opens help topic `topic` through the installed handler.
void HelpContext(int topic);

// Installs `handler` (an empty one restores the default) and returns the previous one.
THelpHandler SetHelpHandler(THelpHandler handler);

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
