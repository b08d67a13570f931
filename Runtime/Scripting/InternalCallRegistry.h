#pragma once
// Registration of the internal calls: the native functions that script code reaches by full name.
// One table (InternalCalls.def) lists every call in registration order; RegisterAllInternalCalls
// hands each to AddInternalCall, which shows it to every registered hook and then enters it in the
// runtime's name table. Calls whose engine area is not built yet are registered with a body that
// raises "not available yet".

#include <cstddef>
#include <cstdint>

typedef void (*InternalCallHook)(const char* name, const void* function);

// Calls every hook (the count re-read before each call), then enters the name in the runtime's
// table; a later registration of the same name replaces the function.
void AddInternalCall(const char* name, const void* function);
void RegisterInternalCallHook(InternalCallHook hook);
// Removes every hook (tests).
void ClearInternalCallHooks();
// Registers every row of the table, in table order.
void RegisterAllInternalCalls();

struct InternalCallRow
{
    const char* name;
    const char* signature;   // the C++ signature of a real body, "" for pending rows
    const void* function;    // the body, or the pending stub of the row
    const char* pendingArea; // the engine area that will provide the body, null when real
};

size_t GetInternalCallRowCount();
const InternalCallRow& GetInternalCallRow(size_t index);
// The row of a full name (without signature), or null.
const InternalCallRow* FindInternalCallRow(const char* name);
