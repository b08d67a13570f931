#pragma once
// The registry of native classes and plain types: records by persistent type ID and by name, type
// indices assigned once after registration so that each class and its descendants form one range,
// the table of records by index, the per-class start-up and shutdown callbacks, and placeholder
// records for persistent type IDs met in data but unknown here.

#include <cstdint>

#include "Runtime/BaseClasses/TypeRecord.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef void (*TypeCallback)();

struct TypeCallbacks
{
    TypeCallback staticInitialize = nullptr;
    TypeCallback postInitialize = nullptr;
    TypeCallback cleanup = nullptr;

    bool Any() const { return staticInitialize != nullptr || postInitialize != nullptr || cleanup != nullptr; }
};

// Everything RegisterType needs: the record fields, where they go, and the callbacks.
struct TypeRegistrationDesc
{
    TypeRecord init;
    TypeRecord* destination = nullptr;
    TypeCallbacks callbacks;
};

class TypeRegistry
{
public:
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // Copies the description into its destination and enters it in the ID and name maps. A second
    // registration under an ID already known logs the conflict and replaces the first.
    void RegisterType(const TypeRegistrationDesc& desc);
    // No base, no factory, module "undefined", size 0.
    void RegisterPlainType(int32_t persistentTypeID, TypeRecord* destination, const char* name, const char* nameSpace);
    // Numbers every class so that each class and its descendants form one contiguous range. Run once,
    // after all registrations.
    void InitializeTypeIndices();

    const TypeRecord* FindTypeByPersistentTypeID(int32_t persistentTypeID) const;
    // Exact name lookup, or the first name (in table order) equal under ASCII case folding.
    const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive = false) const;
    // Appends the records of the class's index range, itself first, skipping abstract ones when asked.
    void FindAllDerivedClasses(const TypeRecord* type, dynamic_array<const TypeRecord*>& result, bool onlyNonAbstract) const;
    // A record for an unknown persistent type ID: "[UNREGISTERED]", no factory, index unassigned.
    // The same ID always gives the same record. Safe on loading threads.
    const TypeRecord* GetOrCreatePlaceholder(int32_t persistentTypeID);

    // Static-initialise and post-initialise callbacks in ascending persistent type ID; clean-ups
    // in descending ID.
    void CallStaticInitialize();
    void CallPostInitialize();
    void CallCleanup();

    uint32_t GetTypeCount() const { return static_cast<uint32_t>(m_TypesByIndex.size()); }
    const TypeRecord* GetTypeByIndex(uint32_t index) const
    {
        return index < m_TypesByIndex.size() ? m_TypesByIndex[index] : nullptr;
    }

    // Attribute kinds whose classes are collected into one bit set each by InitializeTypeIndices.
    void AddAttributeKind(int32_t kind);
    bool TypeHasAttribute(uint32_t typeIndex, int32_t kind) const;

private:
    struct CallbackEntry
    {
        int32_t persistentTypeID;
        TypeCallbacks callbacks;
    };
    struct AttributeBits
    {
        int32_t kind;
        dynamic_array<uint32_t> bits;
    };
    struct Maps;

    void SortedCallbacks(dynamic_array<CallbackEntry>& out) const;

    dynamic_array<const TypeRecord*> m_TypesByIndex;
    dynamic_array<CallbackEntry> m_Callbacks;
    Maps* m_Maps;
    mutable ReadWriteSpinLock m_PlaceholderLock;
    dynamic_array<AttributeBits> m_AttributeBits;
};

// The process-wide registry; created by the object registry's start-up (RegisterObjectRegistryStaticInit).
TypeRegistry& GetTypeRegistry();
bool HasTypeRegistry();

// The record of a type index (global registry).
const TypeRecord* GetTypeByIndex(uint32_t typeIndex);

// Registers the twelve plain types ("int", "bool", ...).
void RegisterPlainTypes();
// RegisterPlainTypes, then the 116 native classes of the table (Object is registered by the object
// registry). Call after the classes' code has bound its factories (BindNativeClass).
void RegisterAllClasses();

// What the code of a class adds to its table entry: its factory, instance size, callbacks and
// attributes. Classes without code keep no factory and size 0; abstract classes get a factory that
// produces nothing. Must be called before RegisterAllClasses.
struct NativeClassBinding
{
    ObjectFactoryFunc factory = nullptr;
    uint32_t size = 0;
    TypeCallbacks callbacks;
    const TypeAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;
};
void BindNativeClass(TypeRecord& record, const NativeClassBinding& binding);
