#include "Classes/engine/InputBindings.h"

#include <cstring>

#include "Classes/TouchInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

static_assert(sizeof(VivovEngine::Touch) == sizeof(TouchData), "the managed touch is the record's data part");

namespace HostInputBindings
{
int32_t GetTouchCount()
{
    return VivovTouchCount();
}

void GetTouch(int32_t index, VivovEngine::Touch* out)
{
    if (index < 0 || index >= VivovTouchCount())
        RaiseArgumentException("Index out of bounds.");
    TouchData data;
    if (out == nullptr || !VivovGetTouch(index, &data))
        RaiseArgumentException("Internal error.");
    std::memcpy(static_cast<void*>(out), &data, sizeof data);
}

void SetMultiTouchEnabled(bool enabled)
{
    VivovSetMultiTouchEnabled(enabled);
}

void ResetInputAxes()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxes();
    VivovResetTouchTable();
}

void Register()
{
    AddInternalCall(VivovEngine::kInputTouchCountCall, reinterpret_cast<const void*>(&GetTouchCount));
    AddInternalCall(VivovEngine::kInputGetTouchCall, reinterpret_cast<const void*>(&GetTouch));
    AddInternalCall(VivovEngine::kInputSetMultiTouchCall, reinterpret_cast<const void*>(&SetMultiTouchEnabled));
    AddInternalCall(VivovEngine::kInputResetInputAxesCall, reinterpret_cast<const void*>(&ResetInputAxes));
}
} // namespace HostInputBindings
