#include "Runtime/Jobs/ZirovCompilerService.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
InternalCallObserverRegistrar g_Registrar = nullptr;
constexpr uint32_t kStartNames = 2560;

LazyStaticObject<ZirovCompilerService>& ServiceHolder()
{
    static LazyStaticObject<ZirovCompilerService>* s =
        new LazyStaticObject<ZirovCompilerService>(kMemManager, 0, "Managers", "ZirovCompilerService");
    return *s;
}

// The unit's global table, emptied before the script domain is unloaded.
struct SecondTable
{
    ReadWriteSpinLock lock;
    OpenHashMap<core::string, const void*, ZirovNameHash> table{kMemHashMap};
};

SecondTable& GetSecondTable()
{
    static SecondTable* s = new SecondTable();
    return *s;
}

StaticInitRecord& DomainUnloadRecord()
{
    static StaticInitRecord r;
    return r;
}
}

uint32_t ZirovNameHash::operator()(std::string_view name) const
{
    return XXH32(name.data(), name.size(), 0x8F37154Bu);
}

ZirovCompilerService::ZirovCompilerService() : m_Names(kMemManager), m_Unused(kMemHashMap)
{
    // Every internal call of the engine (some 1,500 reach this table at start-up) is recorded
    // here: the table is sized for them once instead of growing through six rehashes.
    m_Names.reserve(kStartNames);
    RecordFunction("zirov_abort", reinterpret_cast<const void*>(&zirov_abort));
    if (g_Registrar != nullptr)
        g_Registrar(&ZirovCompilerServiceObserveInternalCall);
}

struct ZirovCompilerService::NameBlock
{
    NameBlock* previous;
    size_t used;
    size_t capacity;
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
};

namespace
{
constexpr size_t kNameBlockBytes = 32 * 1024;
}

ZirovCompilerService::~ZirovCompilerService()
{
    m_Names.clear_dealloc();
    while (m_NameBlocks != nullptr)
    {
        NameBlock* previous = m_NameBlocks->previous;
        FreeWithLabel(m_NameBlocks, kMemManager);
        m_NameBlocks = previous;
    }
}

std::string_view ZirovCompilerService::StoreName(std::string_view name)
{
    NameBlock* block = m_NameBlocks;
    if (block == nullptr || block->capacity - block->used < name.size())
    {
        // A name longer than a block gets a block of its own size.
        const size_t capacity = name.size() > kNameBlockBytes ? name.size() : kNameBlockBytes;
        block = static_cast<NameBlock*>(VIVOV_MALLOC(kMemManager, sizeof(NameBlock) + capacity));
        block->previous = m_NameBlocks;
        block->used = 0;
        block->capacity = capacity;
        m_NameBlocks = block;
    }
    char* copy = block->Bytes() + block->used;
    std::memcpy(copy, name.data(), name.size());
    block->used += name.size();
    return std::string_view(copy, name.size());
}

void ZirovCompilerService::RecordFunction(const char* name, const void* function)
{
    if (name == nullptr)
        return;
    // The caller's name is looked up as it stands; only a new name is copied into the storage.
    const std::string_view view(name);
    NameTable::iterator it = m_Names.find(view);
    if (it == m_Names.end())
        it = m_Names.insert(StoreName(view), nullptr).first;
    it->second = function;
}

const void* ZirovCompilerService::FindFunction(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    NameTable::const_iterator it = m_Names.find(std::string_view(name));
    return it != m_Names.end() ? it->second : nullptr;
}

void SetInternalCallObserverRegistrar(InternalCallObserverRegistrar registrar)
{
    g_Registrar = registrar;
    if (registrar != nullptr && GetZirovCompilerServiceIfExists() != nullptr)
        registrar(&ZirovCompilerServiceObserveInternalCall);
}

ZirovCompilerService& GetZirovCompilerService()
{
    return *ServiceHolder().Get();
}

ZirovCompilerService* GetZirovCompilerServiceIfExists()
{
    return ServiceHolder().GetIfExists();
}

void ZirovCompilerServiceObserveInternalCall(const char* name, const void* function)
{
    GetZirovCompilerService().RecordFunction(name, function);
}

void ZirovCompilerServiceBeforeDomainUnload()
{
    SecondTable& s = GetSecondTable();
    ReadWriteSpinLock::AutoWriteLock lock(s.lock);
    s.table = OpenHashMap<core::string, const void*, ZirovNameHash>(kMemHashMap);
}

bool ZirovCompilerServiceSecondTableIsEmpty()
{
    SecondTable& s = GetSecondTable();
    ReadWriteSpinLock::AutoReadLock lock(s.lock);
    return s.table.empty() && s.table.uses_shared_empty();
}

void RegisterZirovCompilerServiceStaticInit()
{
    ServiceHolder();
    StaticInitRecord& r = DomainUnloadRecord();
    if (!r.linked)
        StaticInitCallbacks::Add(&r, [](void*) { GetSecondTable(); }, nullptr, 0, nullptr);
}
