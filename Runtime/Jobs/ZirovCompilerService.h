#pragma once
// The function table of ahead-of-time compiled jobs: compiled job code calls engine functions by
// name. Every internal call that the scripting bridge registers is recorded here under its name,
// together with "zirov_abort", the job abort function. A second, lock-protected table of the unit
// is emptied before the script domain is unloaded.

#include <cstdint>
#include <string_view>
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/OpenHashMap.h"

// xxHash-32 of the name's bytes with seed 0x8F37154B.
struct ZirovNameHash
{
    uint32_t operator()(std::string_view name) const;
    uint32_t operator()(const core::string& name) const { return (*this)(name.view()); }
};

class ZirovCompilerService
{
public:
    // The keys view the service's own copies of the names, kept in its name storage.
    typedef OpenHashMap<std::string_view, const void*, ZirovNameHash> NameTable;

    ZirovCompilerService();
    ~ZirovCompilerService();
    ZirovCompilerService(const ZirovCompilerService&) = delete;
    ZirovCompilerService& operator=(const ZirovCompilerService&) = delete;

    // Records the function under the name; a name recorded again keeps the last function.
    void RecordFunction(const char* name, const void* function);
    // Null when the name was never recorded.
    const void* FindFunction(const char* name) const;
    const NameTable& GetNameTable() const { return m_Names; }

private:
    // Copies the name into the name storage: blocks that are only ever appended to and freed
    // together, so that recording some two thousand names at start-up costs a few allocations.
    std::string_view StoreName(std::string_view name);

    NameTable m_Names;
    OpenHashMap<core::string, const void*, ZirovNameHash> m_Unused;
    struct NameBlock;
    NameBlock* m_NameBlocks = nullptr;
};

// The internal-call observer interface of the scripting bridge: the bridge shows every internal
// call it registers to each hook. The bridge installs its registration function here; the service
// registers its observer through it (now, when the service exists, or when it is built).
typedef void (*InternalCallObserver)(const char* name, const void* function);
typedef void (*InternalCallObserverRegistrar)(InternalCallObserver observer);
void SetInternalCallObserverRegistrar(InternalCallObserverRegistrar registrar);

// The process-wide service; built by its start-up record (order 0) or on first use.
ZirovCompilerService& GetZirovCompilerService();
// Null before the start-up run.
ZirovCompilerService* GetZirovCompilerServiceIfExists();
// The observer the service registers: records into the process-wide service.
void ZirovCompilerServiceObserveInternalCall(const char* name, const void* function);

// The second table: frees its storage, under its spin lock. Called before the script domain is
// unloaded.
void ZirovCompilerServiceBeforeDomainUnload();
// For tests: whether the second table holds no storage of its own.
bool ZirovCompilerServiceSecondTableIsEmpty();

// Adds both start-up records of the unit.
void RegisterZirovCompilerServiceStaticInit();
