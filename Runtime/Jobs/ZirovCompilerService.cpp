#include "Runtime/Jobs/ZirovCompilerService.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
InternalCallObserverRegistrar g_Registrar = nullptr;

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

uint32_t ZirovNameHash::operator()(const core::string& name) const
{
    return XXH32(name.data(), name.size(), 0x8F37154Bu);
}

ZirovCompilerService::ZirovCompilerService() : m_Names(kMemManager), m_Unused(kMemHashMap)
{
    RecordFunction("zirov_abort", reinterpret_cast<const void*>(&zirov_abort));
    if (g_Registrar != nullptr)
        g_Registrar(&ZirovCompilerServiceObserveInternalCall);
}

ZirovCompilerService::~ZirovCompilerService() = default;

void ZirovCompilerService::RecordFunction(const char* name, const void* function)
{
    if (name == nullptr)
        return;
    core::string key(name);
    std::pair<NameTable::iterator, bool> r = m_Names.insert_probe_first(key, nullptr);
    r.first->second = function;
}

const void* ZirovCompilerService::FindFunction(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    NameTable::const_iterator it = m_Names.find(core::string(name));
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
