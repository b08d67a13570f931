#include "Runtime/GfxDevice/GfxDoubleCache.h"

namespace
{
GfxDelayedDeletionHook g_DelayedDeletionHook = nullptr;
}

void SetGfxDelayedDeletionHook(GfxDelayedDeletionHook hook)
{
    __atomic_store_n(&g_DelayedDeletionHook, hook, __ATOMIC_RELEASE);
}

GfxDelayedDeletionHook GetGfxDelayedDeletionHook()
{
    return __atomic_load_n(&g_DelayedDeletionHook, __ATOMIC_ACQUIRE);
}

