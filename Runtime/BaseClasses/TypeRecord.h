#pragma once
// The description of one native class or plain type: name, base, factory, persistent type ID and
// the type index the registry assigns at start-up. A class and all its descendants occupy one
// contiguous range of type indices, so "is this a kind of that" is one subtraction and one compare.

#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class Object;

// How a factory's caller registers the new object (see Object::Produce).
enum ObjectCreationMode : int32_t
{
    kCreateObjectDefault = 0,           // allocate/assign the ID and register under the registry mutex
    kCreateObjectFromNonMainThread = 1, // do not register: the caller does it later
    kCreateObjectDefaultNoLock = 2,     // register without taking the mutex (the caller holds it)
};

typedef Object* (*ObjectFactoryFunc)(MemLabelId label, ObjectCreationMode mode);

inline constexpr uint32_t kTypeIndexUnassigned = 0x80000000u;
inline constexpr int32_t kUndefinedPersistentTypeID = -1;
inline constexpr uint32_t kUndefinedInstanceSize = 0xFFFFFFFFu;

enum TypeFlags : uint32_t
{
    kTypeAbstract = 1,
    kTypeSealed = 2,
    kTypeEditorOnly = 4,
    kTypeStripped = 8,
};

struct TypeAttribute
{
    int32_t kind;
    intptr_t value;
};

struct TypeRecord
{
    const TypeRecord* base = nullptr;
    ObjectFactoryFunc factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    const char* module = "undefined";
    int32_t persistentTypeID = kUndefinedPersistentTypeID;
    uint32_t size = kUndefinedInstanceSize;
    uint32_t typeIndex = kTypeIndexUnassigned;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;
    bool isEditorOnly = false;
    bool isStripped = false;
    const TypeAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;

    // True when this type is `other` or one of its descendants. Both must have indices assigned.
    bool IsDerivedFrom(const TypeRecord* other) const
    {
        return typeIndex - other->typeIndex < other->descendantCount;
    }
    const char* GetName() const { return className; }
    const char* GetNamespace() const { return classNamespace; }
    const char* GetModule() const { return module; }
    const TypeRecord* GetBaseClass() const { return base; }
    int32_t GetPersistentTypeID() const { return persistentTypeID; }
    uint32_t GetRuntimeTypeIndex() const { return typeIndex; }
    uint32_t GetDescendantCount() const { return descendantCount; }
    bool IsAbstract() const { return isAbstract; }
};

// True when type index t lies in the index range of class c.
inline bool IsDerivedFrom(uint32_t typeIndex, const TypeRecord* c)
{
    return typeIndex - c->typeIndex < c->descendantCount;
}
