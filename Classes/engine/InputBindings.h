#pragma once
// The host's bodies of VivovEngine.Input's touch members and of ResetInputAxes. The touch table is
// the host's, so the host enters these over the bridge's placeholders once the bridge has
// registered its table.

#include <cstdint>

#include "Classes/engine/ScriptTouch.h"

namespace HostInputBindings
{
int32_t GetTouchCount();
// A bad index raises ArgumentException "Index out of bounds."; a record that cannot be read
// raises "Internal error.".
void GetTouch(int32_t index, VivovEngine::Touch* out);
void SetMultiTouchEnabled(bool enabled);
// The input manager's axes and the touch table.
void ResetInputAxes();

// Enters the calls above in the internal-call table.
void Register();
} // namespace HostInputBindings
