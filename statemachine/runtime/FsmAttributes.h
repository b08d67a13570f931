#pragma once
// Descriptive attributes of actions and their parameters: metadata for authoring tools (tooltips,
// titles, hints, sections, ranges, categories, target types, array editors, component checks).
// The running system reads only the object-type attribute (FsmActionShape.h), which the recovery
// load uses to name the enumeration of a converted parameter.

#include <cstdint>

#include "statemachine/runtime/FsmVariables.h"

namespace StateKit
{
class FsmTooltipAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Text = nullptr;
    static FsmTooltipAttribute* Make(const char* text);
    Managed::String* get_Text() const { return m_Text; }
};

class FsmRequiredAttribute : public Managed::ManagedObject
{
};

class FsmHintAttribute : public Managed::ManagedObject
{
public:
    int32_t m_Hint = 0;
    int32_t get_Hint() const { return m_Hint; }
};

class FsmTitleAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Text = nullptr;
    Managed::String* get_Text() const { return m_Text; }
};

class FsmRemarkAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Text = nullptr;
};

class FsmHelpAddressAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Address = nullptr;
};

class FsmParameterMarkAttribute : public Managed::ManagedObject
{
};

class FsmClassMarkAttribute : public Managed::ManagedObject
{
};

class FsmParameterOptionAttribute : public Managed::ManagedObject
{
public:
    int32_t m_Option = 0;
};

// Action categories, codes 0-54.
enum class FsmActionCategory : int32_t
{
    Animation = 0, Application, Array, Audio, Camera, Character, Color, Convert, Unused8, Debug, Unused10, Device, Effects,
    Events, GameObject, Unused15, GUI, GUIElement, GUILayout, Input, Level, Lights, Logic, Material, Math, Movie, Network,
    Physics, Unused28, Unused29, Unused30, Physics2D, PlayerPrefs, Quaternion, Unused34, Unused35, Unused36, Rect, Unused38,
    Renderer, ScriptControl, StateMachine, Unused42, Unused43, Unused44, String, Time, Unused47, Transform, Trigonometry,
    Vector2, Vector3, Tween, UI, Variables,
};

class FsmActionCategoryAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Category = nullptr;
    static FsmActionCategoryAttribute* Make(FsmActionCategory category);
    static FsmActionCategoryAttribute* Make(const char* category);
    Managed::String* get_Category() const { return m_Category; }
};

class FsmFloatRangeAttribute : public Managed::ManagedObject
{
public:
    float m_Min = 0.0f;
    float m_Max = 0.0f;
};

class FsmElementTypeOfAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_FieldName = nullptr;
};

class FsmTypeOfFieldAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_FieldName = nullptr;
};

class FsmAnyTypeVariableAttribute : public Managed::ManagedObject
{
};

class FsmSectionAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Heading = nullptr;
};

class FsmTargetTypeAttribute : public Managed::ManagedObject
{
public:
    const Managed::Class* m_TargetType = nullptr;
    Managed::String* m_SelectorFields = nullptr;
    bool m_Flag = false;
    static FsmTargetTypeAttribute* Make(const Managed::Class* targetType, const char* selectorFields, bool flag);
    // Same target type (identity) and the same selector fields (exact text).
    bool Matches(FsmTargetTypeAttribute* other) const;
    Managed::String* ToString() override;
};

class FsmArrayEditorAttribute : public Managed::ManagedObject
{
public:
    int32_t m_ElementCode = -1;
    const Managed::Class* m_ElementObjectType = nullptr;
    Managed::String* m_ElementLabel = nullptr;
    int32_t m_FixedCount = 0;
    int32_t m_MaxCount = 65536;
    int32_t m_MinCount = 0;
    // The constructors take fixed, min and max counts in that order.
    static FsmArrayEditorAttribute* Make(int32_t elementCode, const char* label, int32_t fixedCount, int32_t minCount,
                                         int32_t maxCount);
    // An enumeration type gives code 14, any other type 12; the type is the element object type.
    static FsmArrayEditorAttribute* Make(const Managed::Class* elementType, const char* label, int32_t fixedCount,
                                         int32_t minCount, int32_t maxCount);
    bool CanResize() const { return m_FixedCount == 0; }
};

class FsmComponentCheckAttribute : public Managed::ManagedObject
{
public:
    const Managed::Class* m_FirstType = nullptr;
    const Managed::Class* m_SecondType = nullptr;
    const Managed::Class* m_ThirdType = nullptr;
};

class FsmPairedArraysAttribute : public Managed::ManagedObject
{
public:
    Managed::String* m_Heading = nullptr;
    Managed::String* m_FirstLabel = nullptr;
    Managed::String* m_SecondLabel = nullptr;
};

// Registers the attribute classes and the category enumeration, and attaches the placeholder
// action's tooltips (called by the runtime's class registration).
void RegisterActionAttributes(Managed::Image* image);
} // namespace StateKit
