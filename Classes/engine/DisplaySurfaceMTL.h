#pragma once
// Display surfaces of the Metal host: a screen's record extended with its Metal objects (the
// layer, the device, two command queues, the drawable of the current frame with two proxy
// textures that stand in for it until it is really needed, an optional rendering texture, an
// optional multisampled texture, depth and stencil textures), their creation in four groups, the
// engine surfaces registered over them and the per-frame start, drawable fetch, present and end.
// The drawable is fetched lazily: the engine renders into surfaces that point at a proxy and carry
// a link to the record, and the drawable is taken from the layer only when a surface is first
// really used or when the final copy needs it. On this host the layer and the device are our
// Metal stand-in's.

#include <cstdint>

#include "Classes/engine/DisplaySurfaceGLES.h"

namespace mtl
{
class CommandBuffer;
class CommandQueue;
class Device;
class DisplaySurface;
class Drawable;
class Texture;
} // namespace mtl

// Metal pixel formats and texture values the displays use.
enum : uint32_t
{
    kDisplayFormatBGRA8Unorm = 80,
    kDisplayFormatBGRA8Unorm_sRGB = 81,
    kDisplayFormatBGR10_XR = 554,
    kDisplayFormatBGR10_XR_sRGB = 555,
    kDisplayFormatDepth32Float = 252,
    kDisplayFormatStencil8 = 253,
};

// The objects are held with one reference each (released when replaced or destroyed).
struct VivovDisplaySurfaceMTL : VivovDisplaySurfaceBase
{
    mtl::DisplaySurface* layer;
    mtl::Device* device;
    mtl::CommandQueue* commandQueue;
    // Presents the drawables of displays other than the main one.
    mtl::CommandQueue* drawableCommandQueue;
    mtl::CommandBuffer* presentCommandBuffer;
    mtl::Drawable* drawable;
    mtl::Texture* drawableProxyRT[2];
    // Reset to 0 atomically whenever the proxies are made.
    int32_t drawableProxyFlags[2];
    // A proxy, or the drawable's texture once fetched.
    mtl::Texture* systemColorRB;
    mtl::Texture* targetColorRT;
    mtl::Texture* targetAAColorRT;
    mtl::Texture* depthRB;
    mtl::Texture* stencilRB;
    uint32_t colorFormat;
    uint32_t depthFormat;
    int32_t framebufferOnly;
};

// Once the graphics device exists: the shared MSAA-supported flag (Metal always multisamples).
void InitRenderingMTL();
// 555/554 for wide colour where supported (sRGB or not), else 81/80.
uint32_t SurfaceColorFormatMTL(const VivovDisplaySurfaceBase& surface);

// A zero-filled record of the Metal API over a layer; holds the device and the two queues.
VivovDisplaySurfaceMTL* AllocDisplaySurfaceMTL(mtl::DisplaySurface* layer, mtl::Device* device, mtl::CommandQueue* commandQueue,
                                               mtl::CommandQueue* drawableCommandQueue);
// Destroys the four groups, lets go of every object and frees the record.
void FreeDisplaySurfaceMTL(VivovDisplaySurfaceMTL* surface);

void CreateSystemSurfaceMTL(VivovDisplaySurfaceMTL& surface);
// Nothing: the proxies are replaced by the next creation.
void DestroySystemSurfaceMTL(VivovDisplaySurfaceMTL& surface);
void CreateRenderingSurfaceMTL(VivovDisplaySurfaceMTL& surface);
void DestroyRenderingSurfaceMTL(VivovDisplaySurfaceMTL& surface);
void CreateSharedDepthbufferMTL(VivovDisplaySurfaceMTL& surface);
void DestroySharedDepthbufferMTL(VivovDisplaySurfaceMTL& surface);
void CreateRenderBuffersMTL(VivovDisplaySurfaceMTL& surface);
void DestroyRenderBuffersMTL(VivovDisplaySurfaceMTL& surface);
// Decides which groups the parameters rebuild (the rule the OpenGL ES displays follow; the
// framebuffer-only flag is taken over) and rebuilds them in the order system, rendering, depth,
// engine surfaces.
DisplaySurfaceRebuild RecreateDisplaySurfaceMTL(VivovDisplaySurfaceMTL& surface, const RenderingSurfaceParams& params, uint32_t screenWidth,
                                                uint32_t screenHeight);

// Per frame.
void StartFrameRenderingMTL(VivovDisplaySurfaceMTL& surface);
// The drawable's texture, fetched from the layer when none was this frame; null without a record
// or when the layer gives none.
mtl::Texture* AcquireDrawableMTL(VivovDisplaySurfaceMTL* surface);
// A surface linked to a record takes the drawable's texture in place of the proxy (its resolve
// texture when it has one, else its own) and loses the link; without a drawable it keeps both.
void ResolveSurfaceDrawableMTL(RenderSurfaceBase* surface);
// Copies a rendering texture of another size into the system surface.
void PreparePresentMTL(VivovDisplaySurfaceMTL& surface);
// The main display: the fetched drawable is presented on the engine's current command buffer.
void PresentMTL(VivovDisplaySurfaceMTL& surface);
// Other displays: a command buffer of the drawable queue presents the fetched drawable.
void SchedulePresentMTL(VivovDisplaySurfaceMTL& surface);
// Commits the display's own present buffer (the engine's must be finished) and forgets the drawable.
void EndFrameRenderingMTL(VivovDisplaySurfaceMTL& surface);

// Engine surfaces over Metal textures (made by the Metal device; nothing without one). Each returns
// the surface it was given, updated, or a new one: callers store the result.
RenderSurfaceBase* VivovRegisterExternalColorSurfaceMTL(RenderSurfaceBase* surface, mtl::Texture* texture, mtl::Texture* resolveTexture,
                                                        const DisplayBufferDesc& desc, VivovDisplaySurfaceMTL* displayLink);
RenderSurfaceBase* VivovRegisterExternalDepthSurfaceMTL(RenderSurfaceBase* surface, mtl::Texture* depthTexture, mtl::Texture* stencilTexture,
                                                        const DisplayBufferDesc& desc);
// The Metal half of VivovBlitToBackbuffer: draws the engine's colour surface into the presentable
// one (a linked destination fetches its drawable first). Nothing without the Metal device.
void BlitToBackbufferMTL(RenderSurfaceBase* source, RenderSurfaceBase* destinationColor, RenderSurfaceBase* destinationDepth);
