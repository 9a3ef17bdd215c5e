#pragma once

#include <functional>

// The help file's topics, reached by context number. The manual is not part of the
// program yet: a request is recorded and handed to the installed handler, if any.
class THelp
{
public:
    static void ShowContext(int context);
    // The last context asked for (0 before any request).
    static int LastContext();
    // Installs the handler that shows a topic; returns the previous one.
    static std::function<void(int)> SetHandler(std::function<void(int)> handler);
};
