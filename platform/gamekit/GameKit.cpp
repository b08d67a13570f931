#include "platform/gamekit/GameKit.h"

namespace gamekit
{
namespace
{
Kit* g_Kit = nullptr;
}
Kit* LoadGameKit()
{
    return g_Kit;
}
void SetGameKit(Kit* kit)
{
    g_Kit = kit;
}
} // namespace gamekit
