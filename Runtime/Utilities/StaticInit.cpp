#include "Runtime/Utilities/StaticInit.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/Hash.h"

namespace
{
    StaticInitRecord* g_Head = nullptr;
    uint64_t g_NextSequence = 0;

    std::vector<StaticInitRecord*> SortedRecords()
    {
        std::vector<StaticInitRecord*> records;
        for (StaticInitRecord* r = g_Head; r != nullptr; r = r->next)
            records.push_back(r);
        std::sort(records.begin(), records.end(), [](const StaticInitRecord* a, const StaticInitRecord* b) {
            if (a->order != b->order)
                return a->order < b->order;
            return a->sequence < b->sequence;
        });
        return records;
    }

    void CopyName(char (&field)[32], const char* name)
    {
        if (name == nullptr)
            name = "";
        const size_t n = std::min<size_t>(std::strlen(name), sizeof(field) - 1);
        std::memcpy(field, name, n);
        field[n] = '\0';
    }
}

void StaticInitCallbacks::Add(StaticInitRecord* record, StaticInitFunc initialize, StaticInitFunc cleanup, int32_t order, void* userData)
{
    if (record->linked)
    {
        // Registered twice (a Register... function called again): keep its place and its state, so
        // an initialised record is not initialised a second time.
        record->order = order;
        record->userData = userData;
        record->initialize = initialize;
        record->cleanup = cleanup;
        return;
    }
    record->order = order;
    record->userData = userData;
    record->initialize = initialize;
    record->cleanup = cleanup;
    record->done = false;
    record->sequence = g_NextSequence++;
    record->previous = nullptr;
    record->next = g_Head;
    if (g_Head != nullptr)
        g_Head->previous = record;
    g_Head = record;
    record->linked = true;
}

void StaticInitCallbacks::Remove(StaticInitRecord* record)
{
    if (!record->linked)
        return;
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        g_Head = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    record->next = record->previous = nullptr;
    record->linked = false;
}

void StaticInitCallbacks::ExecuteInitializations()
{
    for (StaticInitRecord* r : SortedRecords())
    {
        if (r->initialize != nullptr && !r->done)
        {
            r->done = true; // before the call: an initialiser that reaches its own accessor must not recurse
            r->initialize(r->userData);
        }
        r->done = true;
    }
}

void StaticInitCallbacks::ExecuteCleanups()
{
    std::vector<StaticInitRecord*> records = SortedRecords();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
    {
        StaticInitRecord* r = *it;
        const bool wasDone = r->done;
        r->done = false;
        if (r->cleanup != nullptr && wasDone)
            r->cleanup(r->userData);
    }
}

void StaticInitCallbacks::SetNames(LazyStatic* holder, const char* areaName, const char* objectName)
{
    CopyName(holder->areaName, areaName);
    CopyName(holder->objectName, objectName);
}

void LazyStatic::Initialize(LazyStatic* holder, size_t objectSize, ConstructFunc construct)
{
    holder->lock.WriteLock();
    if (holder->object.load(std::memory_order_relaxed) == nullptr)
    {
        void* memory = MallocWithLabel(objectSize, holder->label, holder->alignment, "", __LINE__);
        void* object = construct(memory, holder->label);
        holder->object.store(object, std::memory_order_release);
    }
    holder->lock.WriteUnlock();
}

// Units of the core library only; libraries above the core keep their own lists and call this first.
void RegisterCoreStaticInitializers()
{
    RegisterLoggingStaticInit();
    RegisterCRC32StaticInit();
    RegisterCommonStringsStaticInit();
    RegisterModuleManagerStaticInit();
}
