#pragma once
// Named and typed variables, and the variable set of a machine. Every machine variable and every
// value parameter of an action is a typed variable: one value of a fixed kind plus a name. When
// the name is used the object stands for the machine variable of that name; otherwise it holds a
// constant. A variable made for a missing name may be linked to a same-named variable of another
// kind, through which some kinds read their value.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"

namespace StateKit
{
enum class FsmVariableType : int32_t
{
    Unknown = -1,
    Float = 0,
    Int = 1,
    Bool = 2,
    GameObject = 3,
    String = 4,
    Vector2 = 5,
    Vector3 = 6,
    Color = 7,
    Rect = 8,
    Material = 9,
    Texture = 10,
    Quaternion = 11,
    Object = 12,
    Array = 13,
    Enum = 14,
};

// The runtime's placeholder enumeration, used when a stored enumeration type does not resolve.
enum class FsmDefaultEnum : int32_t
{
    None = 0,
};

class NamedVariable : public Managed::ManagedObject
{
public:
    bool m_UseVariable = false;
    Managed::String* m_Name = nullptr;
    Managed::String* m_Tooltip = nullptr;
    bool m_Exposed = false;
    bool m_SecondFlag = false;
    Managed::ManagedObject* m_LinkedVariable = nullptr;

    NamedVariable() : m_Name(Managed::String::Empty()), m_Tooltip(Managed::String::Empty()) {}
    explicit NamedVariable(Managed::String* name);
    explicit NamedVariable(const NamedVariable* source, bool copy);

    NamedVariable* get_LinkedVariable() const;
    void set_LinkedVariable(NamedVariable* v) { m_LinkedVariable = v; }
    bool IsNone() const { return m_UseVariable && (m_Name == nullptr || m_Name->GetLength() == 0); }
    bool UsesVariable() const { return m_UseVariable && m_Name != nullptr && m_Name->GetLength() != 0; }
    static bool IsNoneOrAbsent(const NamedVariable* v) { return v == nullptr || v->IsNone(); }
    Managed::String* ToString() override;
    int32_t CompareTo(Managed::ManagedObject* other);

    virtual FsmVariableType VariableType();
    virtual const Managed::Class* get_ObjectType() { return nullptr; }
    virtual void set_ObjectType(const Managed::Class*) {}
    virtual FsmVariableType TypeConstraint() { return VariableType(); }
    virtual void set_BoxedValue(Managed::ManagedObject* value);
    virtual Managed::ManagedObject* get_BoxedValue();
    virtual void SafeAssign(Managed::ManagedObject*) {}
    virtual bool TestTypeConstraint(FsmVariableType code, const Managed::Class* objectType);
    virtual NamedVariable* Clone();
    virtual float ToFloat() { return 0.0f; }
    virtual int32_t ToInt() { return 0; }
    virtual void Clear();

    // The text used for nothing (a missing name, a none object).
    static Managed::String* NoneText();
};

class FsmFloatVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    float m_Value = 0.0f;
    FsmFloatVariable() = default;
    explicit FsmFloatVariable(Managed::String* name) : NamedVariable(name) {}
    FsmFloatVariable(const FsmFloatVariable* source);
    float get_Value();
    void set_Value(float v) { m_Value = v; }
    static FsmFloatVariable* FromValue(float v);
    FsmVariableType VariableType() override { return FsmVariableType::Float; }
    Managed::ManagedObject* get_BoxedValue() override;
    void set_BoxedValue(Managed::ManagedObject* value) override;
    void SafeAssign(Managed::ManagedObject* value) override;
    NamedVariable* Clone() override;
    int32_t ToInt() override { return static_cast<int32_t>(m_Value); }
    void Clear() override { m_Value = 0.0f; }
    Managed::String* ToString() override;
};

class FsmIntVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    int32_t m_Value = 0;
    FsmIntVariable() = default;
    explicit FsmIntVariable(Managed::String* name) : NamedVariable(name) {}
    FsmIntVariable(const FsmIntVariable* source);
    int32_t get_Value();
    void set_Value(int32_t v) { m_Value = v; }
    static FsmIntVariable* FromValue(int32_t v);
    FsmVariableType VariableType() override { return FsmVariableType::Int; }
    Managed::ManagedObject* get_BoxedValue() override;
    void set_BoxedValue(Managed::ManagedObject* value) override;
    void SafeAssign(Managed::ManagedObject* value) override;
    NamedVariable* Clone() override;
    int32_t ToInt() override { return m_Value; }
    float ToFloat() override { return static_cast<float>(m_Value); }
    void Clear() override { m_Value = 0; }
    Managed::String* ToString() override;
};

class FsmBoolVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    bool m_Value = false;
    FsmBoolVariable() = default;
    explicit FsmBoolVariable(Managed::String* name) : NamedVariable(name) {}
    FsmBoolVariable(const FsmBoolVariable* source);
    bool get_Value();
    void set_Value(bool v) { m_Value = v; }
    static FsmBoolVariable* FromValue(bool v);
    FsmVariableType VariableType() override { return FsmVariableType::Bool; }
    Managed::ManagedObject* get_BoxedValue() override;
    void set_BoxedValue(Managed::ManagedObject* value) override;
    NamedVariable* Clone() override;
    int32_t ToInt() override { return m_Value ? 1 : 0; }
    void Clear() override { m_Value = false; }
    Managed::String* ToString() override;
};

class FsmStringVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    Managed::String* m_Value = nullptr;
    FsmStringVariable() : m_Value(Managed::String::Empty()) {}
    explicit FsmStringVariable(Managed::String* name) : NamedVariable(name), m_Value(Managed::String::Empty()) {}
    FsmStringVariable(const FsmStringVariable* source);
    Managed::String* get_Value();
    void set_Value(Managed::String* v) { m_Value = v; }
    static FsmStringVariable* FromValue(Managed::String* v);
    static bool IsNullOrEmpty(const FsmStringVariable* v);
    FsmVariableType VariableType() override { return FsmVariableType::String; }
    Managed::ManagedObject* get_BoxedValue() override { return m_Value; }
    void set_BoxedValue(Managed::ManagedObject* value) override;
    NamedVariable* Clone() override;
    int32_t ToInt() override;
    float ToFloat() override;
    void Clear() override { m_Value = Managed::String::Empty(); }
    Managed::String* ToString() override { return get_Value(); }
};

using ValueChangedHandler = Managed::DelegateOf<void()>;

class FsmGameObjectVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    ValueChangedHandler* m_ValueChanged = nullptr;
    VivovEngine::GameObject* m_Value = nullptr;
    FsmGameObjectVariable() = default;
    explicit FsmGameObjectVariable(Managed::String* name) : NamedVariable(name) {}
    FsmGameObjectVariable(const FsmGameObjectVariable* source);
    VivovEngine::GameObject* get_Value();
    void set_Value(VivovEngine::GameObject* v);
    void add_ValueChanged(ValueChangedHandler* h);
    void remove_ValueChanged(ValueChangedHandler* h);
    static FsmGameObjectVariable* FromValue(VivovEngine::GameObject* v);
    FsmVariableType VariableType() override { return FsmVariableType::GameObject; }
    const Managed::Class* get_ObjectType() override;
    Managed::ManagedObject* get_BoxedValue() override { return m_Value; }
    void set_BoxedValue(Managed::ManagedObject* value) override;
    void SafeAssign(Managed::ManagedObject* value) override { set_BoxedValue(value); }
    NamedVariable* Clone() override;
    void Clear() override { m_Value = nullptr; }
    Managed::String* ToString() override;
};

// The raw-value variables whose read never goes through the link.
template<class V, FsmVariableType Code>
class FsmValueVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    V m_Value{};
    FsmValueVariable() = default;
    explicit FsmValueVariable(Managed::String* name) : NamedVariable(name) {}
    FsmValueVariable(const NamedVariable* source, bool copy) : NamedVariable(source, copy) {}
    FsmVariableType VariableType() override { return Code; }
    void set_Value(V v) { m_Value = v; }
    Managed::ManagedObject* get_BoxedValue() override { return Managed::BoxValue(Managed::ClassOf<V>(), &m_Value); }
    void set_BoxedValue(Managed::ManagedObject* value) override
    {
        if (value == nullptr)
            Managed::RaiseNullReference();
        if (value->GetClass() != Managed::ClassOf<V>())
            Managed::RaiseInvalidCast(value->GetClass(), Managed::ClassOf<V>());
        m_Value = Managed::UnboxAs<V>(value);
    }
    Managed::String* ToString() override { return m_Value.ToString(); }
};

class FsmVector2Variable : public FsmValueVariable<VivovEngine::Vector2, FsmVariableType::Vector2>
{
public:
    using Super = NamedVariable;
    using FsmValueVariable::FsmValueVariable;
    FsmVector2Variable(const FsmVector2Variable* source);
    VivovEngine::Vector2 get_Value() { return m_Value; }
    static FsmVector2Variable* FromValue(VivovEngine::Vector2 v);
    NamedVariable* Clone() override;
    void Clear() override { m_Value = VivovEngine::Vector2{0.0f, 0.0f}; }
};

class FsmVector3Variable : public FsmValueVariable<VivovEngine::Vector3, FsmVariableType::Vector3>
{
public:
    using Super = NamedVariable;
    using FsmValueVariable::FsmValueVariable;
    FsmVector3Variable(const FsmVector3Variable* source);
    VivovEngine::Vector3 get_Value();
    static FsmVector3Variable* FromValue(VivovEngine::Vector3 v);
    NamedVariable* Clone() override;
    void Clear() override { m_Value = VivovEngine::Vector3{0.0f, 0.0f, 0.0f}; }
    Managed::String* ToString() override { return get_Value().ToString(); }
};

class FsmColorVariable : public FsmValueVariable<VivovEngine::Color, FsmVariableType::Color>
{
public:
    using Super = NamedVariable;
    FsmColorVariable() { m_Value = VivovEngine::Color{0.0f, 0.0f, 0.0f, 1.0f}; }
    explicit FsmColorVariable(Managed::String* name) : FsmValueVariable(name) { m_Value = VivovEngine::Color{0.0f, 0.0f, 0.0f, 1.0f}; }
    FsmColorVariable(const FsmColorVariable* source);
    VivovEngine::Color get_Value() { return m_Value; }
    static FsmColorVariable* FromValue(VivovEngine::Color v);
    NamedVariable* Clone() override;
    void Clear() override { m_Value = VivovEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}; }
};

class FsmRectVariable : public FsmValueVariable<VivovEngine::Rect, FsmVariableType::Rect>
{
public:
    using Super = NamedVariable;
    using FsmValueVariable::FsmValueVariable;
    FsmRectVariable(const FsmRectVariable* source);
    VivovEngine::Rect get_Value() { return m_Value; }
    static FsmRectVariable* FromValue(VivovEngine::Rect v);
    NamedVariable* Clone() override;
    void Clear() override { m_Value = VivovEngine::Rect{}; }
};

class FsmQuaternionVariable : public FsmValueVariable<VivovEngine::Quaternion, FsmVariableType::Quaternion>
{
public:
    using Super = NamedVariable;
    using FsmValueVariable::FsmValueVariable;
    FsmQuaternionVariable(const FsmQuaternionVariable* source);
    VivovEngine::Quaternion get_Value() { return m_Value; }
    static FsmQuaternionVariable* FromValue(VivovEngine::Quaternion v);
    NamedVariable* Clone() override;
    void Clear() override { m_Value = VivovEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f}; }
    Managed::String* ToString() override;
};

class FsmObjectVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    Managed::String* m_TypeName = nullptr;
    VivovEngine::Object* m_Value = nullptr;
    const Managed::Class* m_ResolvedType = nullptr;
    FsmObjectVariable() = default;
    explicit FsmObjectVariable(Managed::String* name);
    FsmObjectVariable(const FsmObjectVariable* source);
    VivovEngine::Object* get_Value();
    void set_Value(VivovEngine::Object* v) { m_Value = v; }
    Managed::String* get_TypeName() const { return m_TypeName; }
    static FsmObjectVariable* FromValue(VivovEngine::Object* v);
    FsmVariableType VariableType() override { return FsmVariableType::Object; }
    const Managed::Class* get_ObjectType() override;
    void set_ObjectType(const Managed::Class* type) override;
    Managed::ManagedObject* get_BoxedValue() override { return m_Value; }
    void set_BoxedValue(Managed::ManagedObject* value) override;
    bool TestTypeConstraint(FsmVariableType code, const Managed::Class* objectType) override;
    NamedVariable* Clone() override;
    void Clear() override
    {
        m_TypeName = nullptr;
        m_Value = nullptr;
    }
    Managed::String* ToString() override;
};

class FsmMaterialVariable : public FsmObjectVariable
{
public:
    using Super = FsmObjectVariable;
    using FsmObjectVariable::FsmObjectVariable;
    FsmMaterialVariable(const FsmMaterialVariable* source) : FsmObjectVariable(source) {}
    VivovEngine::Object* get_Value();
    FsmVariableType VariableType() override { return FsmVariableType::Material; }
    const Managed::Class* get_ObjectType() override;
    bool TestTypeConstraint(FsmVariableType code, const Managed::Class*) override
    {
        return code == FsmVariableType::Material || code == FsmVariableType::Unknown;
    }
    NamedVariable* Clone() override;
};

class FsmTextureVariable : public FsmObjectVariable
{
public:
    using Super = FsmObjectVariable;
    using FsmObjectVariable::FsmObjectVariable;
    FsmTextureVariable(const FsmTextureVariable* source) : FsmObjectVariable(source) {}
    VivovEngine::Object* get_Value();
    FsmVariableType VariableType() override { return FsmVariableType::Texture; }
    const Managed::Class* get_ObjectType() override;
    bool TestTypeConstraint(FsmVariableType code, const Managed::Class*) override
    {
        return code == FsmVariableType::Texture || code == FsmVariableType::Unknown;
    }
    NamedVariable* Clone() override;
};

class FsmEnumVariable : public NamedVariable
{
public:
    using Super = NamedVariable;
    Managed::String* m_EnumTypeName = nullptr;
    int32_t m_IntValue = 0;
    Managed::ManagedObject* m_CachedValue = nullptr;
    int32_t m_CachedInt = -1;
    const Managed::Class* m_EnumType = nullptr;
    FsmEnumVariable() = default;
    explicit FsmEnumVariable(Managed::String* name);
    FsmEnumVariable(Managed::String* name, const Managed::Class* enumType, int32_t value);
    FsmEnumVariable(const FsmEnumVariable* source);
    // The boxed enumeration value.
    Managed::ManagedObject* get_Value();
    void set_Value(Managed::ManagedObject* value);
    const Managed::Class* get_EnumType();
    void set_EnumType(const Managed::Class* type);
    static FsmEnumVariable* FromValue(Managed::ManagedObject* value);
    FsmVariableType VariableType() override { return FsmVariableType::Enum; }
    const Managed::Class* get_ObjectType() override { return get_EnumType(); }
    void set_ObjectType(const Managed::Class* type) override { set_EnumType(type); }
    Managed::ManagedObject* get_BoxedValue() override { return ComputeValue(); }
    void set_BoxedValue(Managed::ManagedObject* value) override;
    bool TestTypeConstraint(FsmVariableType code, const Managed::Class* objectType) override;
    NamedVariable* Clone() override;
    int32_t ToInt() override { return m_IntValue; }
    void Clear() override {}
    Managed::String* ToString() override;

private:
    Managed::ManagedObject* ComputeValue();
};

// The array variable: a list of values of one element type. Kept twice: one typed store per
// family of element types (the stored form) and a live list of boxed values built from the store
// on first use; SaveChanges writes the live list back, converting each value to the element type.
class FsmArray : public NamedVariable
{
public:
    using Super = NamedVariable;
    int32_t m_ElementType = -1;
    Managed::String* m_ObjectTypeName = nullptr;
    const Managed::Class* m_ObjectType = nullptr;
    Managed::ArrayOf<float> m_FloatStore = nullptr;
    Managed::ArrayOf<int32_t> m_IntStore = nullptr;
    Managed::ArrayOf<bool> m_BoolStore = nullptr;
    Managed::ArrayOf<Managed::String*> m_StringStore = nullptr;
    Managed::ArrayOf<VivovEngine::Vector4> m_VectorStore = nullptr;
    Managed::ArrayOf<VivovEngine::Object*> m_ObjectStore = nullptr;
    Managed::Array* m_StoreInUse = nullptr;
    // The live list; absent until first use.
    Managed::ArrayOf<Managed::ManagedObject*> m_Values = nullptr;

    FsmArray() = default;
    explicit FsmArray(Managed::String* name) : NamedVariable(name) {}
    FsmArray(const FsmArray* source);
    FsmVariableType VariableType() override { return FsmVariableType::Array; }
    FsmVariableType TypeConstraint() override { return static_cast<FsmVariableType>(m_ElementType); }
    const Managed::Class* get_ObjectType() override;
    void set_ObjectType(const Managed::Class* type) override;
    Managed::ManagedObject* get_BoxedValue() override { return m_Values; }
    void set_BoxedValue(Managed::ManagedObject* value) override;
    bool TestTypeConstraint(FsmVariableType code, const Managed::Class* objectType) override;
    NamedVariable* Clone() override;
    void Clear() override { Reset(); }
    Managed::String* ToString() override;

    int32_t get_ElementType() const { return m_ElementType; }
    void set_ElementType(int32_t code);
    Managed::ArrayOf<Managed::ManagedObject*> get_Values();
    void set_Values(Managed::ArrayOf<Managed::ManagedObject*> values) { m_Values = values; }
    int32_t get_Length();
    Managed::ManagedObject* Get(int32_t index);
    void Set(int32_t index, Managed::ManagedObject* value);
    void Resize(int32_t length);
    void SaveChanges();
    // Takes the source's elements (shared, not duplicated) and saves.
    void CopyValues(FsmArray* source);
    void Reset();
    void BuildValues();
    // The platform array type of the elements (none for Unknown and for arrays of arrays).
    const Managed::Class* get_ArrayType();
    // The element value type of a code (the per-kind system types).
    static const Managed::Class* ElementClassOf(int32_t code);

private:
    Managed::Array* GetStore();
    Managed::ManagedObject* Load(int32_t index);
    void Save(int32_t index, Managed::ManagedObject* value);
    void ResizeStore();
    void DropStores();
};

// The named variables of one machine, one list per type; the global set belongs to FsmGlobals.
// One of a machine's variable lists read through the base class: the stored list of a variable
// class (List<FsmFloatVariable*>, ...) or a list of the base, with each element converted to its
// base as it is read (a list of a derived class is not a list of its base).
class NamedVariableList
{
public:
    NamedVariableList() = default;
    template<class T>
    NamedVariableList(Managed::List<T*>* list) : m_List(list), m_Count(&CountOf<T>), m_Get(&GetOf<T>)
    {
    }

    // The list itself (null for none).
    Managed::ManagedObject* GetList() const { return m_List; }
    int32_t GetCount() const { return m_List != nullptr ? m_Count(m_List) : 0; }
    // Element i; an index outside the list raises as the list does.
    NamedVariable* Get(int32_t i) const { return m_Get(m_List, i); }
    const NamedVariableList* operator->() const { return this; }

private:
    template<class T>
    static int32_t CountOf(Managed::ManagedObject* list)
    {
        return static_cast<Managed::List<T*>*>(list)->GetCount();
    }
    template<class T>
    static NamedVariable* GetOf(Managed::ManagedObject* list, int32_t i)
    {
        return static_cast<Managed::List<T*>*>(list)->Get(i);
    }

    Managed::ManagedObject* m_List = nullptr;
    int32_t (*m_Count)(Managed::ManagedObject*) = nullptr;
    NamedVariable* (*m_Get)(Managed::ManagedObject*, int32_t) = nullptr;
};

class FsmVariables : public Managed::ManagedObject
{
public:
    Managed::List<FsmFloatVariable*>* m_FloatVariables = nullptr;
    Managed::List<FsmIntVariable*>* m_IntVariables = nullptr;
    Managed::List<FsmBoolVariable*>* m_BoolVariables = nullptr;
    Managed::List<FsmStringVariable*>* m_StringVariables = nullptr;
    Managed::List<FsmVector2Variable*>* m_Vector2Variables = nullptr;
    Managed::List<FsmVector3Variable*>* m_Vector3Variables = nullptr;
    Managed::List<FsmColorVariable*>* m_ColorVariables = nullptr;
    Managed::List<FsmRectVariable*>* m_RectVariables = nullptr;
    Managed::List<FsmQuaternionVariable*>* m_QuaternionVariables = nullptr;
    Managed::List<FsmGameObjectVariable*>* m_GameObjectVariables = nullptr;
    Managed::List<FsmObjectVariable*>* m_ObjectVariables = nullptr;
    Managed::List<FsmMaterialVariable*>* m_MaterialVariables = nullptr;
    Managed::List<FsmTextureVariable*>* m_TextureVariables = nullptr;
    Managed::List<FsmArray*>* m_ArrayVariables = nullptr;
    Managed::List<FsmEnumVariable*>* m_EnumVariables = nullptr;
    Managed::List<Managed::String*>* m_Categories = nullptr;
    Managed::List<int32_t>* m_CategoryIds = nullptr;

    FsmVariables();
    // The copy constructor: new lists of new variable copies (links are not copied).
    explicit FsmVariables(const FsmVariables* source);

    static FsmVariables* get_GlobalVariables();
    static class FsmGlobals* get_GlobalsAsset();

    // Typed lists; an unset list reads as the shared empty list of its type.
    Managed::List<FsmFloatVariable*>* get_FloatVariables();
    Managed::List<FsmIntVariable*>* get_IntVariables();
    Managed::List<FsmBoolVariable*>* get_BoolVariables();
    Managed::List<FsmStringVariable*>* get_StringVariables();
    Managed::List<FsmVector2Variable*>* get_Vector2Variables();
    Managed::List<FsmVector3Variable*>* get_Vector3Variables();
    Managed::List<FsmColorVariable*>* get_ColorVariables();
    Managed::List<FsmRectVariable*>* get_RectVariables();
    Managed::List<FsmQuaternionVariable*>* get_QuaternionVariables();
    Managed::List<FsmGameObjectVariable*>* get_GameObjectVariables();
    Managed::List<FsmObjectVariable*>* get_ObjectVariables();
    Managed::List<FsmMaterialVariable*>* get_MaterialVariables();
    Managed::List<FsmTextureVariable*>* get_TextureVariables();
    Managed::List<FsmArray*>* get_ArrayVariables();
    Managed::List<FsmEnumVariable*>* get_EnumVariables();

    Managed::List<NamedVariable*>* GetAllNamedVariables();
    Managed::List<NamedVariable*>* GetAllNamedVariablesSorted();
    // Codes 0-14: the stored list itself; -1: every variable; other codes: argument out of range.
    NamedVariableList GetNamedVariables(int32_t typeCode);
    Managed::List<NamedVariable*>* GetNamedVariablesSorted(int32_t typeCode);
    NamedVariableList GetNamedVariablesOfClass(const Managed::Class* variableClass);
    bool Contains(Managed::String* name);
    bool Contains(const NamedVariable* variable);

    NamedVariable* GetVariable(Managed::String* name);
    NamedVariable* FindVariable(Managed::String* name);
    NamedVariable* FindVariable(int32_t typeCode, Managed::String* name);

    FsmFloatVariable* FindFloatVariable(Managed::String* name);
    FsmIntVariable* FindIntVariable(Managed::String* name);
    FsmBoolVariable* FindBoolVariable(Managed::String* name);
    FsmGameObjectVariable* FindGameObjectVariable(Managed::String* name);
    FsmStringVariable* FindStringVariable(Managed::String* name);
    FsmVector2Variable* FindVector2Variable(Managed::String* name);
    FsmVector3Variable* FindVector3Variable(Managed::String* name);
    FsmColorVariable* FindColorVariable(Managed::String* name);
    FsmRectVariable* FindRectVariable(Managed::String* name);
    FsmMaterialVariable* FindMaterialVariable(Managed::String* name);
    FsmTextureVariable* FindTextureVariable(Managed::String* name);
    FsmQuaternionVariable* FindQuaternionVariable(Managed::String* name);
    FsmObjectVariable* FindObjectVariable(Managed::String* name);
    FsmArray* FindArrayVariable(Managed::String* name);
    FsmEnumVariable* FindEnumVariable(Managed::String* name);

    FsmFloatVariable* GetFloatVariable(Managed::String* name);
    FsmIntVariable* GetIntVariable(Managed::String* name);
    FsmBoolVariable* GetBoolVariable(Managed::String* name);
    FsmGameObjectVariable* GetGameObjectVariable(Managed::String* name);
    FsmStringVariable* GetStringVariable(Managed::String* name);
    FsmVector2Variable* GetVector2Variable(Managed::String* name);
    FsmVector3Variable* GetVector3Variable(Managed::String* name);
    FsmColorVariable* GetColorVariable(Managed::String* name);
    FsmRectVariable* GetRectVariable(Managed::String* name);
    FsmMaterialVariable* GetMaterialVariable(Managed::String* name);
    FsmTextureVariable* GetTextureVariable(Managed::String* name);
    FsmQuaternionVariable* GetQuaternionVariable(Managed::String* name);
    FsmObjectVariable* GetObjectVariable(Managed::String* name);
    FsmArray* GetArrayVariable(Managed::String* name);
    FsmEnumVariable* GetEnumVariable(Managed::String* name);

    void OverrideVariableValues(FsmVariables* overrides);
    void ApplyValuesByName(FsmVariables* source);
    void CopyValuesByPosition(FsmVariables* source);
};

} // namespace StateKit
