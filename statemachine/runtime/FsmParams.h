#pragma once
// The parameter records actions declare besides plain values and typed variables: the any-type
// value holder, the variable override, call arguments, layout options, the template runner, the
// curve holder and the property binding. Each is a plain record the stored action data loads,
// copies and binds to the machine's variables.

#include <cstdint>
#include <vector>

#include "scripting/engine/AnimationCurve.h"
#include "statemachine/runtime/FsmReflection.h"
#include "statemachine/runtime/FsmVariables.h"

namespace StateKit
{
class Fsm;
class FsmTemplate;

// A value whose variable kind the author chooses: literal stores per kind, an optional binding to
// a machine variable by name and a cached typed variable through which it is read and written.
class FsmAnyValue : public Managed::ManagedObject
{
public:
    Managed::String* m_BoundName = nullptr;
    Managed::String* m_TypeName = nullptr;
    bool m_IsBound = false;
    NamedVariable* m_CachedVariable = nullptr;
    const Managed::Class* m_CachedVariableClass = nullptr;
    const Managed::Class* m_CachedEnumType = nullptr;
    Managed::ManagedObject* m_CachedEnumValue = nullptr;
    const Managed::Class* m_CachedObjectType = nullptr;
    int32_t m_Kind = -1;
    float m_FloatStore = 0.0f;
    int32_t m_IntStore = 0;
    bool m_BoolStore = false;
    Managed::String* m_StringStore = nullptr;
    VivovEngine::Vector4 m_VectorStore{};
    VivovEngine::Object* m_ObjectStore = nullptr;
    FsmArray* m_ArrayStore = nullptr;
    VivovEngine::Vector2 m_ScratchVector2{};
    VivovEngine::Vector3 m_ScratchVector3{};
    VivovEngine::Rect m_ScratchRect{};

    FsmAnyValue() = default;
    explicit FsmAnyValue(const Managed::Class* valueType);
    explicit FsmAnyValue(FsmAnyValue* source);
    explicit FsmAnyValue(NamedVariable* variable);

    NamedVariable* GetNamedVar();
    void SetNamedVar(NamedVariable* variable);
    const Managed::Class* GetNamedVarClass();
    const Managed::Class* GetEnumType();
    void SetEnumType(const Managed::Class* type);
    Managed::ManagedObject* GetEnumValue();
    void SetEnumValue(Managed::ManagedObject* value);
    const Managed::Class* GetObjectType();
    void SetObjectType(const Managed::Class* type);
    int32_t GetKind() const { return m_Kind; }
    void SetKind(int32_t kind);
    const Managed::Class* GetValueType();
    bool HasEmptyBinding() const;

    VivovEngine::Vector2 GetVector2Value();
    void SetVector2Value(VivovEngine::Vector2 v);
    VivovEngine::Vector3 GetVector3Value();
    void SetVector3Value(VivovEngine::Vector3 v);
    VivovEngine::Color GetColorValue();
    void SetColorValue(VivovEngine::Color v);
    VivovEngine::Rect GetRectValue();
    void SetRectValue(VivovEngine::Rect v);
    VivovEngine::Quaternion GetQuaternionValue();
    void SetQuaternionValue(VivovEngine::Quaternion v);
    VivovEngine::GameObject* GetGameObjectValue();
    void SetGameObjectValue(VivovEngine::GameObject* v) { m_ObjectStore = v; }
    VivovEngine::Object* GetMaterialValue();
    void SetMaterialValue(VivovEngine::Object* v) { m_ObjectStore = v; }
    VivovEngine::Object* GetTextureValue();
    void SetTextureValue(VivovEngine::Object* v) { m_ObjectStore = v; }

    void BindToVariable(NamedVariable* variable);
    void TakeTypeFrom(NamedVariable* variable);
    void RebuildNamedVar();
    void ResolveEnumType();
    Managed::ManagedObject* GetBoxedValue();
    void ReadFromVariable(NamedVariable* variable);
    void ReadFromNamedVar();
    void WriteToVariable(NamedVariable* variable);
    Managed::String* DescribeBinding();
    Managed::String* ToString() override;
    void SetBoxedValue(Managed::ManagedObject* value);
    void LogState();

    static int32_t VariableTypeOfValueType(const Managed::Class* type);
};

// One exposed template variable, by name, and the value it is to receive.
class FsmVariableOverride : public Managed::ManagedObject
{
public:
    NamedVariable* m_Variable = nullptr;
    FsmAnyValue* m_Value = nullptr;
    bool m_Marked = false;

    FsmVariableOverride() = default;
    explicit FsmVariableOverride(NamedVariable* variable);
    explicit FsmVariableOverride(FsmVariableOverride* source);
    void ApplyTo(FsmVariables* variables);
};

// The method name, parameter type name and one argument variable per kind of a method call.
class FsmCallArguments : public Managed::ManagedObject
{
public:
    Managed::String* m_FunctionName = nullptr;
    Managed::String* m_ParameterTypeName = nullptr;
    FsmBoolVariable* m_BoolParameter = nullptr;
    FsmFloatVariable* m_FloatParameter = nullptr;
    FsmIntVariable* m_IntParameter = nullptr;
    FsmGameObjectVariable* m_GameObjectParameter = nullptr;
    FsmObjectVariable* m_ObjectParameter = nullptr;
    FsmStringVariable* m_StringParameter = nullptr;
    FsmVector2Variable* m_Vector2Parameter = nullptr;
    FsmVector3Variable* m_Vector3Parameter = nullptr;
    FsmRectVariable* m_RectParameter = nullptr;
    FsmQuaternionVariable* m_QuaternionParameter = nullptr;
    FsmMaterialVariable* m_MaterialParameter = nullptr;
    FsmTextureVariable* m_TextureParameter = nullptr;
    FsmColorVariable* m_ColorParameter = nullptr;
    FsmEnumVariable* m_EnumParameter = nullptr;
    FsmArray* m_ArrayParameter = nullptr;

    FsmCallArguments();
    explicit FsmCallArguments(FsmCallArguments* source);
    void ResetParameters();
    Managed::String* get_ParameterTypeName() const { return m_ParameterTypeName; }
    void set_ParameterTypeName(Managed::String* name) { m_ParameterTypeName = name; }
};

enum class FsmLayoutOptionKind : int32_t
{
    Width = 0,
    Height = 1,
    MinWidth = 2,
    MaxWidth = 3,
    MinHeight = 4,
    MaxHeight = 5,
    ExpandWidth = 6,
    ExpandHeight = 7,
};

// The engine's immediate-mode layout option: its code and its number or flag. The layout engine
// reads the code (the option kind) and the value that belongs to it.
class GUILayoutOption : public Managed::ManagedObject
{
public:
    int32_t m_Type = 0;
    Managed::ManagedObject* m_Value = nullptr;
};

// One option of the immediate-mode GUI layout (width, height, their limits, expansion).
class FsmLayoutOption : public Managed::ManagedObject
{
public:
    FsmLayoutOptionKind m_Kind = FsmLayoutOptionKind::Width;
    FsmFloatVariable* m_FloatValue = nullptr;
    FsmBoolVariable* m_BoolValue = nullptr;

    FsmLayoutOption();
    explicit FsmLayoutOption(FsmLayoutOption* source);
    void ResetParameters();
    GUILayoutOption* GetLayoutOption();
};

// Runs a template as a sub-machine of the action's machine, with overrides of the template's
// exposed variables.
class FsmTemplateRunner : public Managed::ManagedObject
{
public:
    FsmTemplate* m_Template = nullptr;
    Managed::ArrayOf<FsmVariableOverride*> m_Overrides = nullptr;
    int32_t m_Identifier = 0;
    Fsm* m_RunFsm = nullptr;

    FsmTemplateRunner();
    explicit FsmTemplateRunner(FsmTemplateRunner* source);
    static Managed::ArrayOf<FsmVariableOverride*> CopyOverrides(FsmTemplateRunner* source);
    void SetTemplate(FsmTemplate* machineTemplate);
    void ClearOverrides();
    void UpdateOverrides();
    Fsm* InstantiateFsm();
    void ApplyOverrides(Fsm* machine);
    void UpdateValues();
    int32_t get_Identifier() const { return m_Identifier; }
    void set_Identifier(int32_t id) { m_Identifier = id; }
    Fsm* get_RunFsm() const { return m_RunFsm; }
    void set_RunFsm(Fsm* machine) { m_RunFsm = machine; }
};

// A curve parameter.
class FsmAnimationCurveValue : public Managed::ManagedObject
{
public:
    VivovEngine::AnimationCurve* m_Curve = nullptr;
    // A new holder never has an absent curve.
    FsmAnimationCurveValue() : m_Curve(VivovEngine::AnimationCurve::Create()) {}
    // A new curve with the source's keys and wrap modes.
    explicit FsmAnimationCurveValue(FsmAnimationCurveValue* source);
};

// A target object, a dotted member path found by reflection and fifteen typed slots; moves the
// member's value into or out of the slot that matches the member's type.
class FsmPropertyBinding : public Managed::ManagedObject
{
public:
    FsmObjectVariable* m_TargetObject = nullptr;
    Managed::String* m_TargetTypeName = nullptr;
    const Managed::Class* m_TargetType = nullptr;
    Managed::String* m_PropertyPath = nullptr;
    const Managed::Class* m_PropertyType = nullptr;
    FsmBoolVariable* m_BoolParameter = nullptr;
    FsmFloatVariable* m_FloatParameter = nullptr;
    FsmIntVariable* m_IntParameter = nullptr;
    FsmGameObjectVariable* m_GameObjectParameter = nullptr;
    FsmStringVariable* m_StringParameter = nullptr;
    FsmVector2Variable* m_Vector2Parameter = nullptr;
    FsmVector3Variable* m_Vector3Parameter = nullptr;
    FsmRectVariable* m_RectParameter = nullptr;
    FsmQuaternionVariable* m_QuaternionParameter = nullptr;
    FsmObjectVariable* m_ObjectParameter = nullptr;
    FsmMaterialVariable* m_MaterialParameter = nullptr;
    FsmTextureVariable* m_TextureParameter = nullptr;
    FsmColorVariable* m_ColorParameter = nullptr;
    FsmEnumVariable* m_EnumParameter = nullptr;
    FsmArray* m_ArrayParameter = nullptr;
    bool m_SetMode = false;

    FsmPropertyBinding();
    explicit FsmPropertyBinding(FsmPropertyBinding* source);
    void ResetParameters();
    void SetPropertyPath(Managed::String* path);
    void SetVariable(NamedVariable* variable);
    NamedVariable* GetVariable();
    void GetValue();
    void SetValue();

private:
    VivovEngine::Object* m_CachedTarget = nullptr;
    std::vector<FsmMember> m_MemberPath;
    bool m_HasMemberPath = false;
    bool m_Initialized = false;
    void CheckInit();
    void Init();
};

} // namespace StateKit
