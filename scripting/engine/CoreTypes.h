#pragma once
// Small types of the core module that stand alone: the field description that the unsafe utility
// measures, text assets, references to engine data that are not engine objects, property names
// turned into ids by the engine, playable and playable-output handles, and the type-rule
// attribute.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Delegate.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Object.h"

namespace Managed
{
class Field;
}

namespace VivovEngine
{
// "System.Reflection.FieldInfo": the description of one field of a script class.
class FieldInfo : public Managed::ManagedObject
{
public:
    void* m_Field = nullptr; // the Managed::Field described

    // The description of a field, made once per field.
    static FieldInfo* For(const Managed::Field* field);
};

namespace UnsafeUtility
{
// The field's byte offset inside its value (value-type fields) or inside its object (class
// fields, header included); -1 for a field of any other kind of type. A null field raises
// NullReferenceException.
int32_t GetFieldOffset(FieldInfo* field);
// The object's data address, kept in place until the handle is released.
void* PinObjectAndGetAddress(Managed::ManagedObject* target, uint64_t* gcHandle);
// The address of element 0, kept in place until the handle is released.
void* PinArrayAndGetAddress(Managed::ManagedObject* target, uint64_t* gcHandle);
void ReleaseGCObject(uint64_t gcHandle);
void CopyObjectAddressToPtr(Managed::ManagedObject* target, void* dstPtr);
} // namespace UnsafeUtility

class TextAsset : public Object
{
public:
    using Super = Object;
    Managed::String* text();
    Managed::ArrayOf<uint8_t> bytes();
    Managed::String* ToString() override { return text(); }
};

// A script object that refers to engine data by pointer without being an engine object.
class TrackedReference : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;

    // Both null; one null and the other's pointer zero; or equal pointers.
    static bool op_Equality(const TrackedReference* x, const TrackedReference* y);
    static bool op_Inequality(const TrackedReference* x, const TrackedReference* y) { return !op_Equality(x, y); }
    bool Equals(Managed::ManagedObject* o) override;
    int32_t GetHashCode() override { return static_cast<int32_t>(reinterpret_cast<intptr_t>(m_Ptr)); }
};

// A name the engine turns into an id; equal names give equal ids.
struct PropertyName
{
    int32_t id = 0;

    static PropertyName FromString(Managed::String* name);
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return id; }
    Managed::String* ToString() const;
    friend bool operator==(PropertyName a, PropertyName b) { return a.id == b.id; }
    friend bool operator!=(PropertyName a, PropertyName b) { return a.id != b.id; }
};

namespace Playables
{
struct PlayableHandle
{
    void* m_Handle = nullptr;
    uint32_t m_Version = 0;

    static PlayableHandle s_Null;
    static PlayableHandle Null() { return s_Null; }
    bool IsValid() const;
    // The script type of the playable ("System.Type"), or null.
    Managed::ManagedObject* GetPlayableType() const;
    friend bool operator==(PlayableHandle a, PlayableHandle b) { return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version; }
};

struct PlayableOutputHandle
{
    void* m_Handle = nullptr;
    uint32_t m_Version = 0;

    static PlayableOutputHandle s_Null;
    static PlayableOutputHandle Null() { return s_Null; }
    bool Equals(PlayableOutputHandle other) const { return *this == other; }
    // False unless the object is a boxed output handle.
    bool Equals(Managed::ManagedObject* other) const;
    friend bool operator==(PlayableOutputHandle a, PlayableOutputHandle b)
    {
        return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version;
    }
    friend bool operator!=(PlayableOutputHandle a, PlayableOutputHandle b) { return !(a == b); }
};

struct PlayableOutput
{
    PlayableOutputHandle m_Handle;

    static PlayableOutput s_NullPlayableOutput;
    bool Equals(PlayableOutput other) const { return m_Handle == other.m_Handle; }
};
} // namespace Playables

// Records which properties of a rectangle transform a layout component drives; this player keeps
// no such record, so both operations do nothing.
struct DrivenPropertyTracker
{
    uint8_t m_Unused = 0;

    void Add(Object* driver, Object* rectTransform, int32_t drivenProperties)
    {
        (void)driver, (void)rectTransform, (void)drivenProperties;
    }
    void Clear() {}
};

// VivovEngineInternal.ObjectStack: the class library's stack of objects, nothing added; the
// immediate-mode GUI keeps its state stacks in it.
class ObjectStack : public Managed::Stack<Managed::ManagedObject*>
{
public:
    using Super = Managed::Stack<Managed::ManagedObject*>;
};

// Bridge objects to a foreign platform runtime. Content and service scripts build them on paths
// meant for another platform; here they hold nothing and do nothing.
class ForeignClassHandle : public Managed::ManagedObject
{
};
class ForeignObjectHandle : public Managed::ManagedObject
{
};
class ForeignInterfaceProxy : public Managed::ManagedObject
{
};
using ForeignRunnable = Managed::DelegateOf<void()>;

// VivovEngineInternal.TypeRuleAttribute: a rule text on a script class.
class TypeRuleAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    Managed::String* m_Rule = nullptr;

    static TypeRuleAttribute* Create(Managed::String* rule);
    // The rule value's name, through the value's own text conversion.
    template<class Rule>
    static TypeRuleAttribute* Create(Rule rule)
    {
        return CreateFromBoxed(Managed::Box(rule));
    }
    static TypeRuleAttribute* CreateFromBoxed(Managed::ManagedObject* boxedRule);
    Managed::String* ToString() override { return m_Rule; }
};

void RegisterCoreTypeClasses(Managed::Image* image);
void RegisterCoreTypeInternalCalls();

} // namespace VivovEngine
