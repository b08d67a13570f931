#pragma once
// The rest of the serializer's public surface: the save annotations that the game's scripts carry
// for the tool that lays out their saved components, the component that keeps itself out of every
// save (DontSaveMarker), and the type queries the layout tool uses to name generated code.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/managed/Corlib.h"
#include "scripting/engine/MonoBehaviour.h"

namespace Managed
{
class Class;
class Field;
}

namespace VivovGame
{
// Marks a member the save keeps.
class SaveMarkerAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
};

// Marks a member beside another annotation; carries nothing at run time.
class AuxiliaryMarkerAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
};

// A member's fixed tag and default value.
class SaveTagAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    int32_t m_Tag = 0;
    Managed::ManagedObject* m_DefaultValue = nullptr;
    static SaveTagAttribute* Create(int32_t tag, Managed::ManagedObject* defaultValue);
    int32_t get_Tag() const { return m_Tag; }
    void set_Tag(int32_t tag) { m_Tag = tag; }
    Managed::ManagedObject* get_DefaultValue() const { return m_DefaultValue; }
    void set_DefaultValue(Managed::ManagedObject* value) { m_DefaultValue = value; }
};

// A type and a value; both are required.
class TypeObjectAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    Managed::ManagedObject* m_Type = nullptr;
    Managed::ManagedObject* m_Value = nullptr;
    // Raises ArgumentNullException when either is null.
    static TypeObjectAttribute* Create(Managed::ManagedObject* type, Managed::ManagedObject* value);
};

// Keeps a type or member out of the generated serializers while its flag is set.
class ExcludeFromSaveAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    bool m_Exclude = true;
};

// A component that keeps itself out of every save: on waking it gives itself the hide flags 52
// (not saved in the editor or in builds, not unloaded).
class DontSaveMarker : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Awake();
};

// Registers the annotation classes and DontSaveMarker (assembly "VivovGame.Serialization.dll").
void RegisterSaveAnnotationClasses();
} // namespace VivovGame

// Naming queries of the layout tool for generated serializers.
namespace SaveTypeInspector
{
// The name with '+', '\'' and '.' turned into '_'; a generic type: its name before the arity mark,
// then "_Of_" and each argument's identifier name joined by "_And_".
std::string GetIdentifierName(const Managed::Class* type);
// The name with '+' and '\'' turned into '.'.
std::string GetDottedName(const Managed::Class* type);
// The namespace, '.', and the dotted name (the dotted name alone without a namespace).
std::string GetQualifiedName(const Managed::Class* type);
// The fields of the type and of each base in turn; a field whose name the list holds already is
// left out (the derived one comes first).
std::vector<const Managed::Field*> GetFieldsWithBases(const Managed::Class* type);
// Primitive numbers, booleans, characters and enumerations.
bool IsPrimitiveLike(const Managed::Class* type);
// Every class of every loaded image, in image order (forwarding images list none of their own).
std::vector<const Managed::Class*> GetAllTypes();
// The member or type carries an ExcludeFromSaveAttribute whose flag is set.
bool HasEnabledFlagAttribute(const Managed::Field* member);
bool HasEnabledFlagAttribute(const Managed::Class* type);
// Engine objects and delegates, the built-in value and text types the save writes itself, and
// arrays of those.
bool IsBuiltIn(const Managed::Class* type);
// Whether the generator gives the type a serializer of its own: a public, concrete, non-generic,
// non-array class or structure that is neither built in, primitive-like nor excluded.
bool IsSerializable(const Managed::Class* type);
} // namespace SaveTypeInspector
