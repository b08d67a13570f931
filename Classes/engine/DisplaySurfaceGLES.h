#pragma once
// Display surfaces of the OpenGL ES host: the record of a screen the application renders to, its
// GL objects in four groups (the system surface the screen shows, a rendering surface when the
// engine renders at another size, a multisampled surface, the shared depth), the per-frame
// resolve and copy into the system surface, and the rules that decide which groups a new set of
// surface parameters rebuilds. On this host a screen's layer is the EGL host's back buffer: its
// colour renderbuffer is the storage the system surface presents, and frames are read from it.

#include <cstdint>

struct RenderSurfaceBase;

enum VivovRenderingAPI : int32_t
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// The common head of every display surface record (its layout is fixed: native plug-ins read it).
struct VivovDisplaySurfaceBase
{
    RenderSurfaceBase* renderColorBuffer;
    RenderSurfaceBase* renderDepthBuffer;
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* cvTextureCache;
    void* cvTextureCacheTexture;
    void* cvPixelBuffer;
    uint32_t renderWidth, renderHeight;
    uint32_t systemWidth, systemHeight;
    int32_t msaaSampleCount;
    int32_t useCVTextureCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t disableDepthAndStencil;
    int32_t allowScreenshot;
    int32_t memorylessDepth;
    int32_t api;
};

// The storage a screen's layer gives its system surface.
struct DisplayLayerGLES
{
    uint32_t colorRenderbuffer = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct VivovDisplaySurfaceGLES : VivovDisplaySurfaceBase
{
    DisplayLayerGLES* layer;
    void* context;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorRT;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// What a display surface is (re)made with; a rendering size of 0 or less is the presentable size.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgb;
    int32_t wideColor;
    int32_t metalFramebufferOnly;
    int32_t metalMemorylessDepth;
    int32_t disableDepthAndStencil;
    int32_t useCVTextureCache;
};

// What an engine surface over a display's object is made with.
struct DisplayBufferDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t samples = 1;
    int32_t backbuffer = 1;
};

// Engine surfaces over the display's GL objects, made by the OpenGL ES device (nothing without
// one). Each returns the surface it was given, updated, or a new one: callers store the result.
RenderSurfaceBase* VivovCreateExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, uint32_t texture, uint32_t renderbuffer, uint32_t format,
                                                  const DisplayBufferDesc& desc);
RenderSurfaceBase* VivovCreateDummySurface(RenderSurfaceBase* surface, bool isColor, const DisplayBufferDesc& desc);
// Null is ignored; the display's GL objects stay.
void VivovDestroyExternalSurface(RenderSurfaceBase* surface);

// Binds one colour surface (none when null) and a depth surface as the engine's render target,
// loaded and stored, level 0, no cube face (memoryless surfaces drop their load and store).
void VivovSetRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Draws the engine colour surface `source` into the presentable colour surface through the screen
// manager's reduced-resolution blit texture (skipped when the source has no texture record).
void VivovBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* destinationColor, RenderSurfaceBase* destinationDepth);
// A screen goes away: the GPU finishes, then every camera drawing into its colour or depth surface
// draws into the device's back buffer again.
void VivovDisableRenderBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// Once the graphics device exists: the discard, MSAA and packed depth-stencil flags of the API
// (OpenGL ES 3 has all three; OpenGL ES 2 asks the extensions).
void InitRenderingGLES(int api);
bool IsDisplayMSAASupported();
// The flag is shared with the Metal displays, which set it when their device starts.
void SetDisplayMSAASupported(bool supported);

void CreateSystemSurfaceGLES(VivovDisplaySurfaceGLES& surface);
void DestroySystemSurfaceGLES(VivovDisplaySurfaceGLES& surface);
void CreateRenderingSurfaceGLES(VivovDisplaySurfaceGLES& surface);
void DestroyRenderingSurfaceGLES(VivovDisplaySurfaceGLES& surface);
void CreateSharedDepthbufferGLES(VivovDisplaySurfaceGLES& surface);
void DestroySharedDepthbufferGLES(VivovDisplaySurfaceGLES& surface);
// Once per frame before present: resolves the multisampled surface, copies a rendering surface of
// another size into the system surface and discards what the next frame does not need.
void PreparePresentGLES(VivovDisplaySurfaceGLES& surface);
// The framebuffer the engine renders into: the MSAA one, else the rendering one, else the system one.
uint32_t RenderingFramebufferGLES(const VivovDisplaySurfaceGLES& surface);

// Which groups a recreation rebuilt.
struct DisplaySurfaceRebuild
{
    bool system = false;
    bool rendering = false;
    bool depth = false;
    bool engineSurfaces = false;
};
// Stores the parameters and the screen size in the record and says which groups must be rebuilt
// (no GL call).
DisplaySurfaceRebuild DecideDisplaySurfaceRebuild(VivovDisplaySurfaceGLES& surface, const RenderingSurfaceParams& params, uint32_t screenWidth,
                                                  uint32_t screenHeight, bool msaaSupported);
// The same rule for a record of any API; systemMissing: the system surface was never built.
DisplaySurfaceRebuild DecideDisplaySurfaceRebuild(VivovDisplaySurfaceBase& surface, const RenderingSurfaceParams& params, uint32_t screenWidth,
                                                  uint32_t screenHeight, bool msaaSupported, bool systemMissing);
// Decides, then rebuilds the groups (system, rendering, depth, engine surfaces in that order).
DisplaySurfaceRebuild RecreateDisplaySurfaceGLES(VivovDisplaySurfaceGLES& surface, const RenderingSurfaceParams& params, uint32_t screenWidth,
                                                 uint32_t screenHeight);
// The engine's surfaces over the display: the one it renders into (multisampled, else the rendering
// texture, else the system surface) with its depth, and, when the engine renders elsewhere, the
// system pair and the resolved rendering texture.
void CreateRenderBuffersGLES(VivovDisplaySurfaceGLES& surface);
void DestroyRenderBuffersGLES(VivovDisplaySurfaceGLES& surface);
// Destroys the groups in the order system, rendering, depth, engine surfaces.
void DestroyDisplaySurfaceGLES(VivovDisplaySurfaceGLES& surface);

// The anti-aliasing samples the host asks a display for: the current quality level's setting when
// quality settings exist, else the given default; 0 or less gives 1, above 4 gives 4.
int32_t VivovDesiredMSAASampleCount(int32_t defaultSampleCount);
// The other settings the host reads before it (re)makes a surface: 1 or 0.
// Colour writes in sRGB: the active colour space is linear.
int32_t VivovSRGBRequested();
// The engine's active colour gamut is the wide display gamut.
int32_t VivovWideColorRequested();
// The device and the main screen both support wide colour (neither does on this host).
int32_t VivovWideColorSupported();
// 1 for sRGB, VivovWideColorSupported for the wide display gamut, 0 for any other gamut.
int32_t VivovColorGamutSupported(int32_t gamut);
int32_t VivovMetalFramebufferOnly();
// Memoryless depth (always, or automatic with the engine's condition) where the device has
// memoryless textures.
int32_t VivovMetalMemorylessDepth();
int32_t VivovDisableDepthAndStencilBuffers();
