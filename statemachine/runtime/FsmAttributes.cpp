#include "statemachine/runtime/FsmAttributes.h"

#include <string>

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"

namespace StateKit
{
using Managed::String;

FsmTooltipAttribute* FsmTooltipAttribute::Make(const char* text)
{
    auto* a = Managed::New<FsmTooltipAttribute>();
    a->m_Text = String::New(text);
    return a;
}

FsmActionCategoryAttribute* FsmActionCategoryAttribute::Make(FsmActionCategory category)
{
    auto* a = Managed::New<FsmActionCategoryAttribute>();
    const Managed::Class* type = Managed::ClassOf<FsmActionCategory>();
    for (const auto& value : type->GetEnumValues())
        if (value.value == static_cast<int64_t>(category))
        {
            a->m_Category = String::New(value.name);
            return a;
        }
    a->m_Category = String::New(std::to_string(static_cast<int32_t>(category)));
    return a;
}

FsmActionCategoryAttribute* FsmActionCategoryAttribute::Make(const char* category)
{
    auto* a = Managed::New<FsmActionCategoryAttribute>();
    a->m_Category = String::New(category);
    return a;
}

FsmTargetTypeAttribute* FsmTargetTypeAttribute::Make(const Managed::Class* targetType, const char* selectorFields, bool flag)
{
    auto* a = Managed::New<FsmTargetTypeAttribute>();
    a->m_TargetType = targetType;
    a->m_SelectorFields = String::New(selectorFields);
    a->m_Flag = flag;
    return a;
}

bool FsmTargetTypeAttribute::Matches(FsmTargetTypeAttribute* other) const
{
    if (other == nullptr)
        Managed::RaiseArgumentNull("other");
    return m_TargetType == other->m_TargetType && Managed::StringEquals(m_SelectorFields, other->m_SelectorFields);
}

String* FsmTargetTypeAttribute::ToString()
{
    const std::string type = m_TargetType != nullptr ? m_TargetType->GetFullName() : Managed::ToUTF8(NamedVariable::NoneText());
    const std::string fields = m_SelectorFields != nullptr && m_SelectorFields->GetLength() != 0 ? Managed::ToUTF8(m_SelectorFields)
                                                                                                : std::string("(no selector)");
    return String::New("Target type: " + type + ", selected by " + fields);
}

FsmArrayEditorAttribute* FsmArrayEditorAttribute::Make(int32_t elementCode, const char* label, int32_t fixedCount, int32_t minCount,
                                                       int32_t maxCount)
{
    auto* a = Managed::New<FsmArrayEditorAttribute>();
    a->m_ElementCode = elementCode;
    a->m_ElementLabel = String::New(label);
    a->m_FixedCount = fixedCount;
    a->m_MinCount = minCount;
    a->m_MaxCount = maxCount;
    return a;
}

FsmArrayEditorAttribute* FsmArrayEditorAttribute::Make(const Managed::Class* elementType, const char* label, int32_t fixedCount,
                                                       int32_t minCount, int32_t maxCount)
{
    FsmArrayEditorAttribute* a = Make(elementType != nullptr && elementType->IsEnum() ? 14 : 12, label, fixedCount, minCount, maxCount);
    a->m_ElementObjectType = elementType;
    return a;
}

void RegisterActionAttributes(Managed::Image* image)
{
    using Managed::DefineClass;
    const char* ns = "StateKit";
    DefineClass<FsmTooltipAttribute>(image, ns, "FsmTooltipAttribute").Method("get_Text", &FsmTooltipAttribute::get_Text);
    DefineClass<FsmRequiredAttribute>(image, ns, "FsmRequiredAttribute");
    DefineClass<FsmHintAttribute>(image, ns, "FsmHintAttribute").Method("get_Hint", &FsmHintAttribute::get_Hint);
    DefineClass<FsmTitleAttribute>(image, ns, "FsmTitleAttribute").Method("get_Text", &FsmTitleAttribute::get_Text);
    DefineClass<FsmRemarkAttribute>(image, ns, "FsmRemarkAttribute");
    DefineClass<FsmHelpAddressAttribute>(image, ns, "FsmHelpAddressAttribute");
    DefineClass<FsmParameterMarkAttribute>(image, ns, "FsmParameterMarkAttribute");
    DefineClass<FsmClassMarkAttribute>(image, ns, "FsmClassMarkAttribute");
    DefineClass<FsmParameterOptionAttribute>(image, ns, "FsmParameterOptionAttribute");
    auto categories = Managed::DefineEnum<FsmActionCategory>(image, ns, "FsmActionCategory");
    static const char* kNames[] = {
        "Animation", "Application", "Array", "Audio", "Camera", "Character", "Color", "Convert", "Unused8", "Debug", "Unused10",
        "Device", "Effects", "Events", "GameObject", "Unused15", "GUI", "GUIElement", "GUILayout", "Input", "Level", "Lights",
        "Logic", "Material", "Math", "Movie", "Network", "Physics", "Unused28", "Unused29", "Unused30", "Physics2D", "PlayerPrefs",
        "Quaternion", "Unused34", "Unused35", "Unused36", "Rect", "Unused38", "Renderer", "ScriptControl", "StateMachine",
        "Unused42", "Unused43", "Unused44", "String", "Time", "Unused47", "Transform", "Trigonometry", "Vector2", "Vector3",
        "Tween", "UI", "Variables"};
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kNames / sizeof kNames[0]); ++i)
        categories.Value(kNames[i], static_cast<FsmActionCategory>(i));
    DefineClass<FsmActionCategoryAttribute>(image, ns, "FsmActionCategoryAttribute")
        .Method("get_Category", &FsmActionCategoryAttribute::get_Category);
    DefineClass<FsmFloatRangeAttribute>(image, ns, "FsmFloatRangeAttribute");
    DefineClass<FsmElementTypeOfAttribute>(image, ns, "FsmElementTypeOfAttribute");
    DefineClass<FsmTypeOfFieldAttribute>(image, ns, "FsmTypeOfFieldAttribute");
    DefineClass<FsmAnyTypeVariableAttribute>(image, ns, "FsmAnyTypeVariableAttribute");
    DefineClass<FsmSectionAttribute>(image, ns, "FsmSectionAttribute");
    DefineClass<FsmTargetTypeAttribute>(image, ns, "FsmTargetTypeAttribute");
    DefineClass<FsmArrayEditorAttribute>(image, ns, "FsmArrayEditorAttribute");
    DefineClass<FsmComponentCheckAttribute>(image, ns, "FsmComponentCheckAttribute");
    DefineClass<FsmPairedArraysAttribute>(image, ns, "FsmPairedArraysAttribute");
}
} // namespace StateKit
