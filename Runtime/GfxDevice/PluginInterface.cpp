#include "Runtime/GfxDevice/PluginInterface.h"

#include <map>
#include <vector>

#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::map<PluginInterfaceGUID, void*>& RegisteredInterfaces()
{
    static std::map<PluginInterfaceGUID, void*> interfaces;
    return interfaces;
}

void* PluginFindInterfaceByParts(uint64_t high, uint64_t low)
{
    auto& map = RegisteredInterfaces();
    auto it = map.find(PluginInterfaceGUID{high, low});
    return it != map.end() ? it->second : nullptr;
}

void PluginAddInterfaceByParts(uint64_t high, uint64_t low, void* pointer)
{
    // The first registration of an identifier is kept.
    RegisteredInterfaces().emplace(PluginInterfaceGUID{high, low}, pointer);
}

void* PluginFindInterface(const PluginInterfaceGUID* guid)
{
    return guid != nullptr ? PluginFindInterfaceByParts(guid->high, guid->low) : nullptr;
}

void PluginAddInterface(const PluginInterfaceGUID* guid, void* pointer)
{
    if (guid != nullptr)
        PluginAddInterfaceByParts(guid->high, guid->low, pointer);
}

uint32_t g_PluginRendererType = 4;
int32_t g_RenderEventIDCounter = 11;

uint32_t PluginGetRendererType()
{
    return __atomic_load_n(&g_PluginRendererType, __ATOMIC_ACQUIRE);
}

void PluginAddDeviceEventCallback(PluginDeviceEventCallback callback)
{
    if (callback != nullptr)
        GetGlobalCallbacks().graphicsDeviceEvent.Register(callback);
}

void PluginRemoveDeviceEventCallback(PluginDeviceEventCallback callback)
{
    if (callback != nullptr)
        GetGlobalCallbacks().graphicsDeviceEvent.Unregister(callback);
}

int32_t PluginReserveRenderEventIDs(int32_t count)
{
    return __atomic_add_fetch(&g_RenderEventIDCounter, count, __ATOMIC_SEQ_CST);
}

// No profiler offers creation, marker or frame callbacks in this program: every request fails.
int ProfilerUnavailable2(void*, void*) { return -1; }
int ProfilerUnavailable3(const void*, void*, void*) { return -1; }

struct RenderingExtensionEntry
{
    void* owner;
    void (*event)(int eventType, void* data);
    bool (*query)(int query);
};
struct CompilerExtensionEntry
{
    void* first;
    void* second;
    uint32_t programTypes;
    uint32_t secondMask;
};
std::vector<RenderingExtensionEntry>& RenderingExtensionPlugins()
{
    static std::vector<RenderingExtensionEntry> list;
    return list;
}
std::vector<CompilerExtensionEntry>& ShaderCompilerExtensionPlugins()
{
    static std::vector<CompilerExtensionEntry> list;
    return list;
}

PluginKeywordLookup g_KeywordLookup = nullptr;
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    static PluginInterfaceRegistry table = {&PluginFindInterface, &PluginAddInterface, &PluginFindInterfaceByParts, &PluginAddInterfaceByParts};
    return &table;
}

void RegisterGfxPluginInterfaces()
{
    static ProfilerPluginInterface profiler = {&ProfilerUnavailable2, &ProfilerUnavailable2, &ProfilerUnavailable2, &ProfilerUnavailable2,
                                               &ProfilerUnavailable3, &ProfilerUnavailable3, &ProfilerUnavailable2, &ProfilerUnavailable2,
                                               &ProfilerUnavailable2, &ProfilerUnavailable2};
    static GraphicsPluginInterface graphics = {&PluginGetRendererType, &PluginAddDeviceEventCallback, &PluginRemoveDeviceEventCallback,
                                               &PluginReserveRenderEventIDs};
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    registry->AddInterface(&kProfilerPluginInterfaceGUID, &profiler);
    registry->AddInterface(&kGraphicsPluginInterfaceGUID, &graphics);
}

uint32_t GetPluginRendererType()
{
    return PluginGetRendererType();
}

void NotifyPluginsOfGraphicsDevice(void* device, uint32_t renderer, int eventType)
{
    (void)device;
    if (eventType == 0)
        __atomic_store_n(&g_PluginRendererType, renderer, __ATOMIC_RELEASE);
    GetGlobalCallbacks().graphicsDeviceEvent.Invoke(eventType);
    // No plug-in library is loaded by this program, so there are no entry points to call.
}

void SendRenderingExtensionEvent(int eventType, void* data)
{
    for (const RenderingExtensionEntry& e : RenderingExtensionPlugins())
    {
        if (e.event != nullptr)
            e.event(eventType, data);
    }
}

bool QueryRenderingExtensions(int query, int kind)
{
    const auto& list = RenderingExtensionPlugins();
    if (list.empty())
        return false;
    switch (kind)
    {
        case 0:
            for (const RenderingExtensionEntry& e : list)
                if (e.query != nullptr && e.query(query))
                    return false;
            return true;
        case 1:
            for (const RenderingExtensionEntry& e : list)
                if (e.query != nullptr && e.query(query))
                    return true;
            return false;
        case 2:
            for (const RenderingExtensionEntry& e : list)
                if (e.query != nullptr)
                    e.query(query);
            return false;
        default:
            return false;
    }
}

bool ShaderVariantUsesCompilerExtension(const uint64_t keywords[4])
{
    const VivovShaderCompilerExtPluginConfigure& c = GetShaderCompilerExtPluginConfigure();
    for (int i = 0; i < 4; ++i)
        if ((keywords[i] & c.keywords[i]) != 0)
            return true;
    return false;
}

bool CompilerExtensionMatchesSecondMask(int bit)
{
    for (const CompilerExtensionEntry& e : ShaderCompilerExtensionPlugins())
        if (bit >= 0 && bit < 32 && ((e.secondMask >> bit) & 1u) != 0)
            return true;
    return false;
}

bool CompilerExtensionHandlesProgramType(int programType)
{
    for (const CompilerExtensionEntry& e : ShaderCompilerExtensionPlugins())
        if (programType >= 0 && programType < 32 && ((e.programTypes >> programType) & 1u) != 0)
            return true;
    return false;
}

void SetPluginKeywordLookup(PluginKeywordLookup lookup)
{
    g_KeywordLookup = lookup;
}

void VivovShaderCompilerExtPluginConfigure::AddKeyword(const char* keyword)
{
    if (keyword == nullptr || g_KeywordLookup == nullptr)
        return;
    const int index = g_KeywordLookup(keyword);
    if (index >= 0 && index < 256)
        keywords[index >> 6] |= uint64_t(1) << (index & 63);
}

VivovShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure()
{
    static VivovShaderCompilerExtPluginConfigure configure;
    return configure;
}
