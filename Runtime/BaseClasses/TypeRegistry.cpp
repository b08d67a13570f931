// Type registry: registration, index assignment, lookups, callbacks and placeholders.

#include "Runtime/BaseClasses/TypeRegistry.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/Word.h"

struct TypeRegistry::Maps
{
    OpenHashMap<const char*, TypeRecord*> byName{kMemHashMap};
    OpenHashMap<int32_t, TypeRecord*> byID{kMemHashMap};
    OpenHashMap<int32_t, TypeRecord*> placeholders{kMemHashMap};
};

TypeRegistry::TypeRegistry()
    : m_TypesByIndex(kMemBaseObject)
    , m_Callbacks(kMemBaseObject)
    , m_Maps(VIVOV_NEW(Maps, kMemBaseObject))
    , m_AttributeBits(kMemBaseObject)
{
}

TypeRegistry::~TypeRegistry()
{
    for (auto& entry : m_Maps->placeholders)
        VIVOV_DELETE(entry.second, kMemBaseObject);
    VIVOV_DELETE(m_Maps, kMemBaseObject);
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    const TypeRecord& init = desc.init;
    auto existing = m_Maps->byID.find(init.persistentTypeID);
    if (existing != m_Maps->byID.end())
    {
        core::string message = FormatString("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                                            init.persistentTypeID, init.className, existing->second->className);
        ErrorString(message.c_str());
    }

    TypeRecord* destination = desc.destination;
    *destination = init;

    // A later registration under the same ID wins.
    auto inserted = m_Maps->byID.insert_probe_first(init.persistentTypeID, destination);
    if (!inserted.second)
        inserted.first->second = destination;

    if (desc.callbacks.Any())
    {
        auto it = std::find_if(m_Callbacks.begin(), m_Callbacks.end(),
                               [&](const CallbackEntry& e) { return e.persistentTypeID == init.persistentTypeID; });
        if (it != m_Callbacks.end())
            it->callbacks = desc.callbacks;
        else
            m_Callbacks.push_back(CallbackEntry{init.persistentTypeID, desc.callbacks});
    }

    if (!init.isStripped)
    {
        auto named = m_Maps->byName.insert_probe_first(destination->className, destination);
        if (!named.second)
            named.first->second = destination;
    }
}

void TypeRegistry::RegisterPlainType(int32_t persistentTypeID, TypeRecord* destination, const char* name, const char* nameSpace)
{
    TypeRegistrationDesc desc;
    desc.init.base = nullptr;
    desc.init.factory = nullptr;
    desc.init.className = name;
    desc.init.classNamespace = nameSpace;
    desc.init.module = "undefined";
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = 0;
    desc.destination = destination;
    RegisterType(desc);
}

namespace
{
struct TypeNode
{
    TypeRecord* record;
    int firstChild;
    int nextSibling;
};

struct TypeForest
{
    dynamic_array<TypeNode> nodes{kMemTempAlloc};

    int Find(const TypeRecord* r) const
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].record == r)
                return static_cast<int>(i);
        return -1;
    }

    // Adds the record (and first its missing bases); children stay sorted by class name.
    int Add(TypeRecord* r)
    {
        int existing = Find(r);
        if (existing >= 0)
            return existing;
        int parent = -1;
        if (r->base != nullptr)
            parent = Add(const_cast<TypeRecord*>(r->base));
        int index = static_cast<int>(nodes.size());
        nodes.push_back(TypeNode{r, -1, -1});
        if (parent >= 0)
        {
            int* link = &nodes[parent].firstChild;
            while (*link >= 0 && std::strcmp(nodes[*link].record->className, r->className) <= 0)
                link = &nodes[*link].nextSibling;
            nodes[index].nextSibling = *link;
            *link = index;
        }
        return index;
    }

    // Pre-order numbering; returns the descendant count of the subtree.
    uint32_t Number(int node, uint32_t& next)
    {
        TypeRecord* r = nodes[node].record;
        r->typeIndex = next++;
        uint32_t count = 1;
        for (int c = nodes[node].firstChild; c >= 0; c = nodes[c].nextSibling)
            count += Number(c, next);
        r->descendantCount = count;
        return count;
    }
};
} // namespace

void TypeRegistry::InitializeTypeIndices()
{
    TypeForest forest;
    if (NativeType::Object.typeIndex == kTypeIndexUnassigned && m_Maps->byID.contains(0))
        forest.Add(&NativeType::Object);
    for (auto& entry : m_Maps->byID)
    {
        TypeRecord* r = entry.second;
        if (!r->isStripped && r->typeIndex == kTypeIndexUnassigned)
            forest.Add(r);
    }

    for (auto& entry : m_Maps->byID)
        entry.second->typeIndex = kTypeIndexUnassigned;

    uint32_t next = 0;
    for (size_t i = 0; i < forest.nodes.size(); ++i)
    {
        if (forest.nodes[i].record->typeIndex == kTypeIndexUnassigned)
            forest.Number(static_cast<int>(i), next);
    }

    m_TypesByIndex.clear();
    m_TypesByIndex.resize_initialized(next, nullptr);
    for (auto& node : forest.nodes)
        m_TypesByIndex[node.record->typeIndex] = node.record;

    for (AttributeBits& a : m_AttributeBits)
    {
        a.bits.clear();
        a.bits.resize_initialized(BitsToWords32(next), 0u);
        for (uint32_t i = 0; i < next; ++i)
        {
            const TypeRecord* r = m_TypesByIndex[i];
            for (uint32_t k = 0; k < r->attributeCount; ++k)
                if (r->attributes[k].kind == a.kind)
                    a.bits[i >> 5] |= 1u << (i & 31);
        }
    }
}

const TypeRecord* TypeRegistry::FindTypeByPersistentTypeID(int32_t persistentTypeID) const
{
    auto it = m_Maps->byID.find(persistentTypeID);
    return it != m_Maps->byID.end() ? it->second : nullptr;
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        auto it = m_Maps->byName.find(name);
        return it != m_Maps->byName.end() ? it->second : nullptr;
    }
    for (auto& entry : m_Maps->byName)
        if (StrICmp(entry.first, name) == 0)
            return entry.second;
    return nullptr;
}

void TypeRegistry::FindAllDerivedClasses(const TypeRecord* type, dynamic_array<const TypeRecord*>& result, bool onlyNonAbstract) const
{
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return;
    for (uint32_t i = 0; i < type->descendantCount; ++i)
    {
        const TypeRecord* r = GetTypeByIndex(type->typeIndex + i);
        if (r == nullptr || (onlyNonAbstract && r->isAbstract))
            continue;
        result.push_back(r);
    }
}

const TypeRecord* TypeRegistry::GetOrCreatePlaceholder(int32_t persistentTypeID)
{
    {
        ReadWriteSpinLock::AutoReadLock lock(m_PlaceholderLock);
        auto it = m_Maps->placeholders.find(persistentTypeID);
        if (it != m_Maps->placeholders.end())
            return it->second;
    }

    TypeRecord* fresh = VIVOV_NEW(TypeRecord, kMemBaseObject);
    fresh->base = nullptr;
    fresh->factory = nullptr;
    fresh->className = "[UNREGISTERED]";
    fresh->classNamespace = "";
    fresh->module = "undefined";
    fresh->persistentTypeID = persistentTypeID;
    fresh->size = kUndefinedInstanceSize;

    ReadWriteSpinLock::AutoWriteLock lock(m_PlaceholderLock);
    auto inserted = m_Maps->placeholders.insert(persistentTypeID, fresh);
    if (!inserted.second)
    {
        // Another thread made it meanwhile.
        VIVOV_DELETE(fresh, kMemBaseObject);
        return inserted.first->second;
    }
    return fresh;
}

void TypeRegistry::SortedCallbacks(dynamic_array<CallbackEntry>& out) const
{
    out.assign(m_Callbacks.begin(), m_Callbacks.end());
    std::sort(out.begin(), out.end(),
              [](const CallbackEntry& a, const CallbackEntry& b) { return a.persistentTypeID < b.persistentTypeID; });
}

void TypeRegistry::CallStaticInitialize()
{
    dynamic_array<CallbackEntry> sorted(kMemTempAlloc);
    SortedCallbacks(sorted);
    for (const CallbackEntry& e : sorted)
        if (e.callbacks.staticInitialize != nullptr)
            e.callbacks.staticInitialize();
}

void TypeRegistry::CallPostInitialize()
{
    dynamic_array<CallbackEntry> sorted(kMemTempAlloc);
    SortedCallbacks(sorted);
    for (const CallbackEntry& e : sorted)
        if (e.callbacks.postInitialize != nullptr)
            e.callbacks.postInitialize();
}

void TypeRegistry::CallCleanup()
{
    dynamic_array<CallbackEntry> sorted(kMemTempAlloc);
    SortedCallbacks(sorted);
    for (size_t i = sorted.size(); i-- > 0;)
        if (sorted[i].callbacks.cleanup != nullptr)
            sorted[i].callbacks.cleanup();
}

void TypeRegistry::AddAttributeKind(int32_t kind)
{
    for (const AttributeBits& a : m_AttributeBits)
        if (a.kind == kind)
            return;
    m_AttributeBits.emplace_back();
    m_AttributeBits.back().kind = kind;
    m_AttributeBits.back().bits.set_memory_label(kMemBaseObject);
}

bool TypeRegistry::TypeHasAttribute(uint32_t typeIndex, int32_t kind) const
{
    for (const AttributeBits& a : m_AttributeBits)
    {
        if (a.kind != kind)
            continue;
        if ((typeIndex >> 5) >= a.bits.size())
            return false;
        return (a.bits[typeIndex >> 5] & (1u << (typeIndex & 31))) != 0;
    }
    return false;
}

// ---- the table of native classes ----

namespace NativeType
{
TypeRecord Object;
#define DO_CLASS(id, token, name, ns, base, module, flags) TypeRecord token;
#include "Runtime/BaseClasses/NativeTypes.def"
#undef DO_CLASS
#define DO_PLAIN_TYPE(id, token, name) TypeRecord token;
#include "Runtime/BaseClasses/PlainTypes.def"
#undef DO_PLAIN_TYPE
} // namespace NativeType

namespace
{
struct NativeClassEntry
{
    int32_t persistentTypeID;
    TypeRecord* record;
    const char* name;
    const char* nameSpace;
    const TypeRecord* base;
    const char* module;
    uint32_t flags;
};

const NativeClassEntry kNativeClasses[] = {
#define DO_CLASS(id, token, name, ns, base, module, flags) {id, &NativeType::token, name, ns, &NativeType::base, module, flags},
#include "Runtime/BaseClasses/NativeTypes.def"
#undef DO_CLASS
};
constexpr size_t kNativeClassCount = sizeof(kNativeClasses) / sizeof(kNativeClasses[0]);
static_assert(kNativeClassCount == 117, "the native class table holds 117 classes besides Object");

struct BindingSlot
{
    bool bound = false;
    NativeClassBinding binding;
};
BindingSlot g_Bindings[kNativeClassCount];
} // namespace

void BindNativeClass(TypeRecord& record, const NativeClassBinding& binding)
{
    for (size_t i = 0; i < kNativeClassCount; ++i)
    {
        if (kNativeClasses[i].record == &record)
        {
            g_Bindings[i].bound = true;
            g_Bindings[i].binding = binding;
            return;
        }
    }
    ErrorString("BindNativeClass: the record is not a native class of the class table.");
}

void RegisterPlainTypes()
{
    TypeRegistry& registry = GetTypeRegistry();
#define DO_PLAIN_TYPE(id, token, name) registry.RegisterPlainType(id, &NativeType::token, name, "");
#include "Runtime/BaseClasses/PlainTypes.def"
#undef DO_PLAIN_TYPE
}

void RegisterAllClasses()
{
    RegisterPlainTypes();
    TypeRegistry& registry = GetTypeRegistry();
    for (size_t i = 0; i < kNativeClassCount; ++i)
    {
        const NativeClassEntry& e = kNativeClasses[i];
        const BindingSlot& slot = g_Bindings[i];
        TypeRegistrationDesc desc;
        desc.init.base = e.base;
        desc.init.className = e.name;
        desc.init.classNamespace = e.nameSpace;
        desc.init.module = e.module;
        desc.init.persistentTypeID = e.persistentTypeID;
        desc.init.isAbstract = (e.flags & kTypeAbstract) != 0;
        desc.init.isSealed = (e.flags & kTypeSealed) != 0;
        desc.init.isEditorOnly = (e.flags & kTypeEditorOnly) != 0;
        desc.init.isStripped = (e.flags & kTypeStripped) != 0;
        if (slot.bound)
        {
            desc.init.factory = slot.binding.factory;
            desc.init.size = slot.binding.size;
            desc.init.attributes = slot.binding.attributes;
            desc.init.attributeCount = slot.binding.attributeCount;
            desc.callbacks = slot.binding.callbacks;
        }
        else
        {
            // No code for this class in this build yet: it cannot be produced.
            desc.init.factory = nullptr;
            desc.init.size = 0;
        }
        desc.destination = e.record;
        registry.RegisterType(desc);
    }
}
