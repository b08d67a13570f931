#include "Runtime/Scripting/InternalCallRegistry.h"

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "platform/managed/InternalCalls.h"

namespace
{
// The rows as written in the table; pending rows get their stub below.
const InternalCallRow kRows[] = {
#define VIVOV_ICALL(name, signature, body) \
    {name, #signature, reinterpret_cast<const void*>(static_cast<std::add_pointer_t<signature>>(&body)), nullptr},
#define VIVOV_ICALL_PENDING(name, area) {name, "", nullptr, area},
#include "Runtime/Scripting/InternalCalls.def"
#undef VIVOV_ICALL
#undef VIVOV_ICALL_PENDING
};
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kRowCount == 1513, "every internal call of the engine has one row");

// A call whose engine area is not built yet: the script gets a clear exception naming it. The
// stub takes no parameters and reads none of the arguments the caller passes.
template<size_t I>
void PendingInternalCall()
{
    // Instantiated for every row; only pending rows use it, but the area is read safely for all.
    const char* area = kRows[I].pendingArea != nullptr ? kRows[I].pendingArea : "";
    RaiseCorlibException("System", "NotSupportedException", "%s is not available yet (%s)", kRows[I].name, area);
}

template<size_t... I>
std::vector<InternalCallRow> MakeRows(std::index_sequence<I...>)
{
    const void* stubs[] = {reinterpret_cast<const void*>(&PendingInternalCall<I>)...};
    std::vector<InternalCallRow> rows(kRows, kRows + kRowCount);
    for (size_t i = 0; i < kRowCount; ++i)
    {
        if (rows[i].function == nullptr)
            rows[i].function = stubs[i];
    }
    return rows;
}

const std::vector<InternalCallRow>& Rows()
{
    static const std::vector<InternalCallRow> rows = MakeRows(std::make_index_sequence<kRowCount>());
    return rows;
}

dynamic_array<InternalCallHook>& Hooks()
{
    static dynamic_array<InternalCallHook> hooks(kMemScriptManager);
    return hooks;
}
} // namespace

void AddInternalCall(const char* name, const void* function)
{
    dynamic_array<InternalCallHook>& hooks = Hooks();
    // A hook may register further hooks: the count is read again before every call.
    for (size_t i = 0; i < hooks.size(); ++i)
        hooks[i](name, function);
    Managed::AddInternalCall(name, function);
}

void RegisterInternalCallHook(InternalCallHook hook)
{
    if (hook != nullptr)
        Hooks().push_back(hook);
}

void ClearInternalCallHooks()
{
    Hooks().clear();
}

void RegisterAllInternalCalls()
{
    for (const InternalCallRow& row : Rows())
        AddInternalCall(row.name, row.function);
}

size_t GetInternalCallRowCount()
{
    return kRowCount;
}

const InternalCallRow& GetInternalCallRow(size_t index)
{
    return Rows()[index];
}

const InternalCallRow* FindInternalCallRow(const char* name)
{
    for (const InternalCallRow& row : Rows())
    {
        if (std::strcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}
