#pragma once
// SaveType: the identity of a type the save knows. Engine objects are known by their native type;
// script objects (behaviours and scriptable objects) by their script class, since every script
// class is its own saved type while the engine sees them all as one native class. A type has a
// fixed save name (assembly simple name followed by the full type name) whose hash is the type id
// stored in every record: renaming a C++ class never changes it.

#include <cstdint>
#include <string>

class Object;
struct TypeRecord;

namespace Managed
{
class Class;
}

class SaveType
{
public:
    SaveType() = default;
    static SaveType Native(const TypeRecord* type) { SaveType t; t.m_Native = type; return t; }
    static SaveType Script(const Managed::Class* klass) { SaveType t; t.m_Script = klass; return t; }
    // The exact type of a live object: its script class for a script object that has one,
    // otherwise its native type.
    static SaveType Of(const Object* object);

    bool IsNone() const { return m_Native == nullptr && m_Script == nullptr; }
    const TypeRecord* GetNative() const { return m_Native; }
    const Managed::Class* GetScript() const { return m_Script; }
    // The key under which the registry files the type (unique within the process).
    const void* GetKey() const { return m_Script != nullptr ? static_cast<const void*>(m_Script) : static_cast<const void*>(m_Native); }

    // This type, or one derived from it (a script class derives from the native type its objects
    // have, and from its script base classes).
    bool IsAssignableTo(const SaveType& base) const;
    // Derived from the engine's component base / exactly the game-object type.
    bool IsComponent() const;
    bool IsGameObject() const;
    // The native type objects of this type have (MonoBehaviour for script classes).
    const TypeRecord* GetNativeTypeOfObjects() const;

    // Readable name for logs ("Rigidbody2D", "VivovSample.Greeter").
    std::string GetName() const;

    bool operator==(const SaveType& o) const { return m_Native == o.m_Native && m_Script == o.m_Script; }

private:
    const TypeRecord* m_Native = nullptr;
    const Managed::Class* m_Script = nullptr;
};

// Whether an object is left out of saves: its hide flags hold every bit of 0x34 (not saved in the
// editor, not saved in builds, not unloaded).
inline constexpr uint32_t kDontSaveHideFlags = 0x34;
bool IsDontSave(const Object* object);
