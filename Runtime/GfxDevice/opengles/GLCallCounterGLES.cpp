// Counting trampolines for the GL entry-point table.
#include <cstring>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

namespace
{
enum GLEntryIndex : int
{
#define GL_ENTRY(name) kCountedEntry_##name,
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_ENTRY
    kCountedEntryCount
};

using AnyGLFunction = void (*)();
AnyGLFunction g_DriverEntries[kCountedEntryCount] = {};
uint64_t g_GLCallCount = 0;
uint64_t g_EntryCallCounts[kCountedEntryCount] = {};
const char* const kCountedEntryNames[kCountedEntryCount] = {
#define GL_ENTRY(name) #name,
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_ENTRY
};

template <int Index, typename F>
struct CountingEntry;

template <int Index, typename R, typename... A>
struct CountingEntry<Index, R(GL_APIENTRY*)(A...)>
{
    static R GL_APIENTRY Call(A... arguments)
    {
        ++g_GLCallCount;
        ++g_EntryCallCounts[Index];
        return reinterpret_cast<R(GL_APIENTRY*)(A...)>(g_DriverEntries[Index])(arguments...);
    }
};
} // namespace

void SetGLCallCounting(GLWrapperGLES& w, bool on)
{
#define GL_ENTRY(name)                                                                                   \
    {                                                                                                    \
        using Counting = CountingEntry<kCountedEntry_##name, decltype(&::name)>;                         \
        if (on && w.gl.name != nullptr && w.gl.name != &Counting::Call)                                  \
        {                                                                                                \
            g_DriverEntries[kCountedEntry_##name] = reinterpret_cast<AnyGLFunction>(w.gl.name);          \
            w.gl.name = &Counting::Call;                                                                 \
        }                                                                                                \
        else if (!on && w.gl.name == &Counting::Call)                                                    \
            w.gl.name = reinterpret_cast<decltype(&::name)>(g_DriverEntries[kCountedEntry_##name]);      \
    }
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef GL_ENTRY
}

uint64_t GetGLCallCount()
{
    return g_GLCallCount;
}

uint64_t GetGLCallCount(const char* entryName)
{
    for (int i = 0; i < kCountedEntryCount; ++i)
        if (std::strcmp(kCountedEntryNames[i], entryName) == 0)
            return g_EntryCallCounts[i];
    return 0;
}

void ResetGLCallCount()
{
    g_GLCallCount = 0;
    for (uint64_t& count : g_EntryCallCounts)
        count = 0;
}
