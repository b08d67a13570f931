#pragma once
// Grab passes: a pass of kind 2 copies what has been rendered so far into a temporary texture and
// exposes it as a shader property ("_GrabTexture" or the pass's own name) to the passes after it.
// An unnamed grab copies every time it runs, into a fresh texture; a named grab copies at most once
// per camera rendering and every later use of the name in that rendering reads the same texture.
// The forward loop keeps one GrabPassMap and prepares its grabs while it collects passes; a grab
// applied without a map (GrabPassImmediate) grabs at once for the current camera.

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"

class Camera;
class Pass;
class RenderSurfaceBase;
class ShaderPropertySheet;
struct PassStateContext;

struct GrabPassEntry
{
    enum Flags : uint8_t
    {
        kUnnamed = 1,
        kGrabbed = 2,
    };
    ShaderPropertySheet* properties = nullptr;
    RenderSurfaceBase* textureSurface = nullptr;
    RenderTextureDesc textureDescription;
    RectInt rectangle;
    uint8_t flags = 0;
};

class GrabPassMap
{
public:
    explicit GrabPassMap(MemLabelId label);
    ~GrabPassMap();
    GrabPassMap(const GrabPassMap&) = delete;
    GrabPassMap& operator=(const GrabPassMap&) = delete;

    // True when the grab will be served from the map (the loop marks the draw).
    bool Prepare(const Pass& pass, const Camera& camera);
    void Apply(int32_t grabTextureName, PassStateContext& context);

    size_t GetEntryCount() const { return m_Entries.size(); }
    const GrabPassEntry* FindEntry(int32_t name) const;

private:
    MemLabelId m_Label;
    std::map<int32_t, GrabPassEntry*> m_Entries;
};

// The grab texture for the camera: a new temporary texture for an unnamed grab (the previous one
// goes back to the pool); for a named grab, the one of this rendering when there is one
// (alreadyGrabbed), else a new one. grabNow copies the current target into a new texture.
RenderTexture* GetGrabTexture(const Camera& camera, int32_t name, bool unnamed, bool grabNow, bool& alreadyGrabbed);
// The description a grab texture is requested with, and the rectangle it copies.
RenderTextureDesc MakeGrabTextureDescription(const Camera& camera, RectInt& grabRectangle);
// A camera's pixel rectangle rounded to whole pixels.
RectInt RoundGrabRectangle(const Rectf& rect);
// A rectangle starting left of or below the target loses that part; it is capped at the texture.
RectInt ClampGrabRectangle(RectInt rect, int textureWidth, int textureHeight);

void GrabPassImmediate(int32_t grabTextureName, PassStateContext& context);
// When a camera has finished rendering: every grab texture back to the pool.
void ReleaseGrabTextures();
// After the temporary pool was emptied: the records are dropped, nothing released.
void ForgetGrabTextures();

// Installs the grab functions the shaders and the camera's forward loop call.
void InstallGrabPasses();
void UninstallGrabPasses();
