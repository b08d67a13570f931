#include "statemachine/runtime/FsmUtilities.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <regex>
#include <string>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
using Managed::Class;
using Managed::ManagedObject;
using Managed::String;

namespace
{
const Class* HelperEngineClass(const char* name)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    return image != nullptr ? image->FindClass("VivovEngine", name) : nullptr;
}

bool Live(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
std::string Text(String* s) { return Managed::ToUTF8(s); }
} // namespace

// ---- labels, paths and type codes ----

int32_t FsmHelpers::VariableTypeOf(NamedVariable* variable)
{
    if (variable == nullptr)
        return -1;
    const Class* c = variable->GetClass();
    const std::pair<const Class*, int32_t> order[] = {
        {Managed::ManagedClassOf<FsmMaterialVariable>::Get(), 9}, {Managed::ManagedClassOf<FsmTextureVariable>::Get(), 10},
        {Managed::ManagedClassOf<FsmFloatVariable>::Get(), 0}, {Managed::ManagedClassOf<FsmIntVariable>::Get(), 1},
        {Managed::ManagedClassOf<FsmBoolVariable>::Get(), 2}, {Managed::ManagedClassOf<FsmStringVariable>::Get(), 4},
        {Managed::ManagedClassOf<FsmGameObjectVariable>::Get(), 3}, {Managed::ManagedClassOf<FsmVector2Variable>::Get(), 5},
        {Managed::ManagedClassOf<FsmVector3Variable>::Get(), 6}, {Managed::ManagedClassOf<FsmRectVariable>::Get(), 8},
        {Managed::ManagedClassOf<FsmQuaternionVariable>::Get(), 11}, {Managed::ManagedClassOf<FsmColorVariable>::Get(), 7},
        {Managed::ManagedClassOf<FsmObjectVariable>::Get(), 12}, {Managed::ManagedClassOf<FsmEnumVariable>::Get(), 14},
        {Managed::ManagedClassOf<FsmArray>::Get(), 13},
    };
    for (const auto& [cls, code] : order)
        if (c == cls)
            return code;
    return -1;
}

const Class* FsmHelpers::ValueTypeOfKind(int32_t code)
{
    switch (code)
    {
        case -1: return nullptr;
        case 9: return HelperEngineClass("Material");
        case 10: return HelperEngineClass("Texture");
        case 12: return Managed::ManagedClassOf<VivovEngine::Object>::Get();
        case 13: return Managed::GetCorlibClasses().array;
        case 14: return Managed::GetCorlibClasses().enumClass;
        default:
            if (code < -1 || code > 14)
                Managed::RaiseArgumentOutOfRange("code");
            return FsmArray::ElementClassOf(code);
    }
}

ManagedObject* FsmHelpers::EnumFromInt(const Class* enumType, int32_t value)
{
    if (enumType == nullptr || !enumType->IsEnum())
        Managed::RaiseArgument("The type is not an enumeration.", "enumType");
    return Managed::BoxValue(enumType, &value);
}

String* FsmHelpers::ShortTypeName(String* name)
{
    if (name == nullptr)
        return String::New("[no type]");
    const std::string text = Text(name);
    const size_t dot = text.rfind('.');
    return String::New(dot == std::string::npos ? text : text.substr(dot + 1));
}

String* FsmHelpers::StateLabel(FsmState* state)
{
    if (state == nullptr)
        return String::New("[no state]");
    Fsm* machine = state->get_Fsm();
    const std::string head = machine != nullptr ? Text(machine->get_OwnerDebugName()) + kLabelSeparator + Text(machine->m_Name)
                                                : std::string("[state without machine]");
    return String::New(head + kLabelSeparator + Text(state->m_Name) + kLabelSeparator);
}

String* FsmHelpers::ActionLabel(FsmState* state, FsmAction* action)
{
    const std::string label = Text(StateLabel(state));
    if (action == nullptr)
        return String::New(label + "[no action]");
    return String::New(label + action->GetClass()->GetName() + kLabelSeparator);
}

String* FsmHelpers::ActionLabelWithText(FsmState* state, FsmAction* action, String* text)
{
    return String::New(Text(ActionLabel(state, action)) + Text(text) + kLabelSeparator);
}

String* FsmHelpers::MachineLabel(Fsm* machine)
{
    if (machine == nullptr)
        return Fsm::GetFullLabel(nullptr);
    if (Live(machine->m_OwningTemplate))
        return String::New("Template: " + Text(machine->m_OwningTemplate->name()));
    if (!Live(machine->m_Owner))
        return String::New("[machine without owner]");
    return String::New(Text(machine->get_OwnerName()) + kMachineSeparator + Text(MachineName(machine)));
}

String* FsmHelpers::ComponentLabel(StateKitFSM* component)
{
    if (!Live(component))
        return String::New("[no component]");
    Fsm* machine = component->get_Fsm();
    return String::New(Text(component->gameObject()->name()) + kMachineSeparator + Text(machine != nullptr ? machine->m_Name : nullptr));
}

String* FsmHelpers::MachineName(Fsm* machine)
{
    return machine == nullptr ? String::New("[no machine]") : machine->m_Name;
}

ManagedObject* FsmHelpers::MachineHostObject(Fsm* machine)
{
    if (machine == nullptr)
        return nullptr;
    if (Live(machine->m_OwningTemplate))
        return machine->m_OwningTemplate;
    return machine->m_Owner;
}

String* FsmHelpers::MachinePath(Fsm* machine)
{
    if (machine == nullptr)
        Managed::RaiseNullReference();
    VivovEngine::GameObject* go = machine->get_OwnerGameObject();
    if (!Live(go))
        return machine->m_Name;
    std::string path = Text(go->name()) + kPathSeparator + Text(machine->m_Name);
    for (VivovEngine::Transform* t = go->transform()->parent(); Live(t); t = t->parent())
        path = Text(t->gameObject()->name()) + kPathSeparator + path;
    return String::New(path);
}

String* FsmHelpers::GameObjectPath(VivovEngine::GameObject* go, String* text)
{
    if (!Live(go))
        return String::Empty();
    std::string path = Text(go->name()) + kLevelSeparator;
    for (VivovEngine::Transform* t = go->transform()->parent(); Live(t); t = t->parent())
        path = Text(t->gameObject()->name()) + kLevelSeparator + Text(text) + path;
    return String::New(path);
}

// ---- rectangles and textures ----

bool FsmRectHelpers::ContainsPoint(VivovEngine::Rect r, float x, float y)
{
    return x > r.xMin() && x < r.xMax() && y > r.yMin() && y < r.yMax();
}

bool FsmRectHelpers::ContainsRect(VivovEngine::Rect a, VivovEngine::Rect b)
{
    return a.xMin() <= b.xMin() && a.yMin() <= b.yMin() && a.xMax() >= b.xMax() && a.yMax() >= b.yMax();
}

bool FsmRectHelpers::Overlaps(VivovEngine::Rect a, VivovEngine::Rect b)
{
    return b.xMin() <= a.xMax() && b.xMax() >= a.xMin() && b.yMin() <= a.yMax() && b.yMax() >= a.yMin();
}

VivovEngine::Rect FsmRectHelpers::Union(VivovEngine::Rect a, VivovEngine::Rect b)
{
    return VivovEngine::Rect::MinMaxRect(std::min(a.xMin(), b.xMin()), std::min(a.yMin(), b.yMin()), std::max(a.xMax(), b.xMax()),
                                         std::max(a.yMax(), b.yMax()));
}

VivovEngine::Rect FsmRectHelpers::Scale(VivovEngine::Rect r, float f)
{
    return VivovEngine::Rect{r.m_XMin * f, r.m_YMin * f, r.m_Width * f, r.m_Height * f};
}

VivovEngine::Rect FsmRectHelpers::MinSize(VivovEngine::Rect r, float minWidth, float minHeight)
{
    return VivovEngine::Rect{r.m_XMin, r.m_YMin, std::max(r.m_Width, minWidth), std::max(r.m_Height, minHeight)};
}

void FsmTextureHelpers::FloodFill(std::vector<VivovEngine::Color32>& pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                                  VivovEngine::Color32 fill32)
{
    if (width < 0 || height < 0 || width >= 32768 || height >= 32768 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        Managed::RaiseArgument("The pixels do not fit the size, or the size is too large to fill.", "pixels");
    if (x < 0 || y < 0 || x >= width || y >= height)
        Managed::RaiseCorlib("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    auto colour = [](VivovEngine::Color32 c) {
        return VivovEngine::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    };
    auto at = [&](int32_t px, int32_t py) -> VivovEngine::Color32& { return pixels[static_cast<size_t>(py) * width + px]; };
    const VivovEngine::Color target = colour(at(x, y));
    const VivovEngine::Color fill = colour(fill32);
    std::deque<int32_t> queue{y * 65536 + x};
    auto visit = [&](int32_t i, int32_t r) {
        const VivovEngine::Color p = colour(at(i, r));
        if (!(p == target) || p == fill)
            return false;
        at(i, r) = fill32;
        if (r + 1 < height && colour(at(i, r + 1)) == target && !(colour(at(i, r + 1)) == fill))
            queue.push_back((r + 1) * 65536 + i);
        if (r > 0 && colour(at(i, r - 1)) == target && !(colour(at(i, r - 1)) == fill))
            queue.push_back((r - 1) * 65536 + i);
        return true;
    };
    while (!queue.empty())
    {
        const int32_t entry = queue.front();
        queue.pop_front();
        const int32_t row = entry >> 16;
        const int32_t column = static_cast<int16_t>(entry & 0xFFFF);
        for (int32_t i = column; i < width && visit(i, row); ++i)
        {
        }
        for (int32_t i = column - 1; i >= 0 && visit(i, row); --i)
        {
        }
    }
}

// ---- colours and names ----

bool FsmColorUtility::Approximately(VivovEngine::Color a, VivovEngine::Color b)
{
    return VivovEngine::Mathf::Approximately(a.r, b.r) && VivovEngine::Mathf::Approximately(a.g, b.g) &&
           VivovEngine::Mathf::Approximately(a.b, b.b) && VivovEngine::Mathf::Approximately(a.a, b.a);
}

VivovEngine::Color FsmColorUtility::FromBytes(int32_t r, int32_t g, int32_t b, int32_t a)
{
    return VivovEngine::Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                              static_cast<float>(a) / 255.0f};
}

String* FsmStringUtility::IncrementNumberSuffix(String* name)
{
    // The leading text (without the spaces before the number) and the trailing digits.
    static const std::regex kPattern(R"(^(.*?)\s*(\d+)$)");
    const std::string text = Text(name);
    std::smatch match;
    if (!std::regex_match(text, match, kPattern))
        return String::New(text + " 1");
    const std::string digits = match[2].str();
    long long value = 1;
    try
    {
        value = std::stoll(digits);
        if (value > 2147483647LL)
            value = 1;
    }
    catch (...)
    {
        value = 1;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", static_cast<int>(digits.size()), value + 1);
    return String::New(match[1].str() + " " + buffer);
}

// ---- console helpers ----

void FsmDebugLog::Log(String* text, bool withFrame)
{
    std::string line = Text(text);
    if (withFrame)
        line = std::to_string(VivovEngine::Time::frameCount()) + " : " + line;
    VivovEngine::Debug::Log(String::New(line));
}

void FsmDebugLog::LogWithObject(VivovEngine::Object* object, String* text)
{
    if (object == nullptr)
        Managed::RaiseNullReference();
    Log(String::New(Text(object->name()) + " : " + Text(text)), false);
}

void FsmDebugLog::LogWithMachine(Fsm* machine, String* text, bool withFrame)
{
    if (machine == nullptr)
        Managed::RaiseNullReference();
    VivovEngine::GameObject* go = machine->get_OwnerGameObject();
    if (!Live(go))
    {
        Log(text, withFrame);
        return;
    }
    Log(String::New(Text(text) + " : " + Text(go->name()) + " : " + Text(machine->m_Name)), withFrame);
}

void FsmAssert::Check(bool condition)
{
    if (!condition)
        Managed::RaiseCorlib("System", "Exception", "Assertion failed.");
}
} // namespace StateKit
