#include "game/framework/interaction/DraggableBridge.h"

namespace GameFramework
{
namespace
{
DraggableBridge g_Default;
DraggableBridge* g_Installed = &g_Default;
} // namespace

DraggableBridge& Draggables() { return *g_Installed; }

void InstallDraggableBridge(DraggableBridge* bridge) { g_Installed = bridge != nullptr ? bridge : &g_Default; }
} // namespace GameFramework
