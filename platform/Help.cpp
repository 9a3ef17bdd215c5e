#include "platform/Help.h"

#include <utility>

namespace {

int g_lastContext = 0;
std::function<void(int)>& handler()
{
    static std::function<void(int)> h;
    return h;
}

} // namespace

void THelp::ShowContext(int context)
{
    g_lastContext = context;
    if (handler())
        handler()(context);
}

int THelp::LastContext()
{
    return g_lastContext;
}

std::function<void(int)> THelp::SetHandler(std::function<void(int)> h)
{
    return std::exchange(handler(), std::move(h));
}
