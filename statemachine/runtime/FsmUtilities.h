#pragma once
// The runtime's static helpers: labels and paths that name machines, states and actions in
// messages, the maps between variable kinds, variable classes and value types; rectangle tests and
// a flood fill over texture pixels; colour and name helpers; context-carrying console messages and
// a plain check.

#include <cstdint>
#include <vector>

#include "scripting/engine/Color.h"
#include "scripting/engine/Rect.h"
#include "statemachine/runtime/Fsm.h"

namespace StateKit
{
class FsmHelpers
{
public:
    // Separators and fixed texts of the labels.
    static constexpr const char* kLabelSeparator = " : ";
    static constexpr const char* kMachineSeparator = " : ";
    static constexpr const char* kPathSeparator = "/";
    static constexpr const char* kLevelSeparator = "/";

    static int32_t VariableTypeOf(NamedVariable* variable);
    static const Managed::Class* ValueTypeOfKind(int32_t code);
    static Managed::ManagedObject* EnumFromInt(const Managed::Class* enumType, int32_t value);
    static Managed::String* ShortTypeName(Managed::String* name);
    static Managed::String* StateLabel(FsmState* state);
    static Managed::String* ActionLabel(FsmState* state, FsmAction* action);
    static Managed::String* ActionLabelWithText(FsmState* state, FsmAction* action, Managed::String* text);
    static Managed::String* MachineLabel(Fsm* machine);
    static Managed::String* ComponentLabel(StateKitFSM* component);
    static Managed::String* MachineName(Fsm* machine);
    static Managed::ManagedObject* MachineHostObject(Fsm* machine);
    static Managed::String* MachinePath(Fsm* machine);
    static Managed::String* GameObjectPath(VivovEngine::GameObject* go, Managed::String* text);
};

class FsmRectHelpers
{
public:
    static bool ContainsPoint(VivovEngine::Rect rect, float x, float y);
    static bool ContainsRect(VivovEngine::Rect a, VivovEngine::Rect b);
    static bool Overlaps(VivovEngine::Rect a, VivovEngine::Rect b);
    static VivovEngine::Rect Union(VivovEngine::Rect a, VivovEngine::Rect b);
    static VivovEngine::Rect Scale(VivovEngine::Rect rect, float factor);
    static VivovEngine::Rect MinSize(VivovEngine::Rect rect, float minWidth, float minHeight);
};

class FsmTextureHelpers
{
public:
    // The scanline fill over a texture's level-0 pixels (width x height, row after row): the
    // 4-connected region of the seed's colour becomes the fill colour. A seed outside the pixels is
    // an index-out-of-range error before anything changes; sizes of 32768 or more are refused.
    static void FloodFill(std::vector<VivovEngine::Color32>& pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                          VivovEngine::Color32 fill);
};

class FsmColorUtility
{
public:
    static bool Approximately(VivovEngine::Color a, VivovEngine::Color b);
    static VivovEngine::Color FromBytes(int32_t r, int32_t g, int32_t b, int32_t a);
};

class FsmStringUtility
{
public:
    // "Name 2" -> "Name 3", "Item007" -> "Item 008", "Name" -> "Name 1".
    static Managed::String* IncrementNumberSuffix(Managed::String* name);
};

class FsmDebugLog
{
public:
    static void Log(Managed::String* text, bool withFrame);
    static void LogWithObject(VivovEngine::Object* object, Managed::String* text);
    static void LogWithMachine(Fsm* machine, Managed::String* text, bool withFrame);
};

class FsmAssert
{
public:
    // Raises the platform's general error when the condition does not hold.
    static void Check(bool condition);
};
} // namespace StateKit
