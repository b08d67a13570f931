#pragma once
// What native plug-ins (code linked into the application) reach of the engine: function tables
// registered under 128-bit identifiers, the graphics table (renderer type, device-event callbacks,
// render-event id reservation), the profiler table, the delivery of device events, and the lists
// kept for rendering-extension and shader-compiler-extension plug-ins. Every table is a plain array
// of C function pointers in a fixed order: plug-ins call by position.

#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
    bool operator<(const PluginInterfaceGUID& o) const { return high != o.high ? high < o.high : low < o.low; }
};

extern "C" {
struct PluginInterfaceRegistry
{
    void* (*FindInterface)(const PluginInterfaceGUID* guid);
    void (*AddInterface)(const PluginInterfaceGUID* guid, void* interfacePointer);
    void* (*FindInterfaceByParts)(uint64_t high, uint64_t low);
    void (*AddInterfaceByParts)(uint64_t high, uint64_t low, void* interfacePointer);
};

typedef void (*PluginDeviceEventCallback)(int eventType);

struct GraphicsPluginInterface
{
    uint32_t (*GetRendererType)();
    void (*AddDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(PluginDeviceEventCallback callback);
    int32_t (*ReserveRenderEventIDs)(int32_t count);
};

// Every function answers 0 for success and -1 for failure.
struct ProfilerPluginInterface
{
    int (*AddCategoryCreatedCallback)(void* callback, void* userData);
    int (*RemoveCategoryCreatedCallback)(void* callback, void* userData);
    int (*AddMarkerCreatedCallback)(void* callback, void* userData);
    int (*RemoveMarkerCreatedCallback)(void* callback, void* userData);
    int (*AddMarkerEventCallback)(const void* marker, void* callback, void* userData);
    int (*RemoveMarkerEventCallback)(const void* marker, void* callback, void* userData);
    int (*AddFrameCallback)(void* callback, void* userData);
    int (*RemoveFrameCallback)(void* callback, void* userData);
    int (*AddThreadCreatedCallback)(void* callback, void* userData);
    int (*RemoveThreadCreatedCallback)(void* callback, void* userData);
};
}

inline constexpr PluginInterfaceGUID kGraphicsPluginInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
inline constexpr PluginInterfaceGUID kProfilerPluginInterfaceGUID = {0x572FDB38CE3C4B1Full, 0xA6071A9A7C4F52D8ull};

// The registry's table; other units publish their tables through its AddInterface. The first
// registration of an identifier stays.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();
// Start-up (called from the executable's registration list): publishes the profiler and graphics
// tables. Without a profiler every profiler function fails with -1.
void RegisterGfxPluginInterfaces();

// The renderer code reported by the last device event 0 (4 before any device).
uint32_t GetPluginRendererType();
// Device events: event 0 first stores the renderer code, then the device-event callbacks of the
// global callback registry run with the event code.
void NotifyPluginsOfGraphicsDevice(void* device, uint32_t renderer, int eventType);

// Rendering-extension plug-ins (none are enrolled by this program).
void SendRenderingExtensionEvent(int eventType, void* data);
// Kind 0: true when no query function answers true; 1: true when any does; 2: asks all, false;
// false without entries and for other kinds.
bool QueryRenderingExtensions(int query, int kind);
// Shader-compiler-extension plug-ins (none are enrolled by this program).
bool ShaderVariantUsesCompilerExtension(const uint64_t keywords[4]);
bool CompilerExtensionMatchesSecondMask(int bit);
bool CompilerExtensionHandlesProgramType(int programType);

class IVivovShaderCompilerExtPluginConfigure
{
public:
    virtual ~IVivovShaderCompilerExtPluginConfigure() = default;
    virtual void AddKeyword(const char* keyword) = 0;
    virtual void AddFlagsA(uint32_t flags) = 0;
    virtual void AddFlagsB(uint32_t flags) = 0;
};

// The keyword-name lookup the configure object uses (installed by the shader subsystem); -1 when
// unknown.
typedef int (*PluginKeywordLookup)(const char* name);
void SetPluginKeywordLookup(PluginKeywordLookup lookup);

class VivovShaderCompilerExtPluginConfigure final : public IVivovShaderCompilerExtPluginConfigure
{
public:
    void AddKeyword(const char* keyword) override;
    void AddFlagsA(uint32_t flags) override { m_FlagsA |= flags; }
    void AddFlagsB(uint32_t flags) override { m_FlagsB |= flags; }

    uint64_t keywords[4] = {0, 0, 0, 0};
    uint32_t m_FlagsA = 0;
    uint32_t m_FlagsB = 0;
};
VivovShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure();
