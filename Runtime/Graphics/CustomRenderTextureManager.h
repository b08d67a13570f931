#pragma once
// Custom render textures: render textures filled by a material, once (initialisation from a colour,
// a texture or a material) and then repeatedly (updates into the whole texture or into zones). The
// manager keeps their lists and runs one step per frame from the player loop; what a texture holds
// and how it times itself is the texture's own (the CustomRenderTextureSource interface).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/CustomRenderTextureZones.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

class Material;
class Texture;
class CustomRenderTextureManager;


// What the manager reads of one custom render texture.
class CustomRenderTextureSource
{
public:
    virtual ~CustomRenderTextureSource() = default;
    virtual int32_t GetInstanceID() const = 0;
    virtual int32_t GetDimension() const = 0; // 2, 3 (volume) or 4 (cube)
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetVolumeDepth() const = 0;
    virtual Material* GetMaterial() const = 0;
    virtual int32_t GetShaderPass() const = 0;
    virtual Material* GetInitializationMaterial() const = 0;
    virtual ColorRGBAf GetInitializationColor() const = 0;
    virtual Texture* GetInitializationTexture() const = 0;
    virtual int32_t GetInitializationMode() const = 0; // 0 on load, 1 realtime, 2 on demand
    virtual int32_t GetUpdateMode() const = 0;
    virtual float GetUpdatePeriod() const = 0;
    virtual float GetElapsedSinceUpdate() const = 0;
    virtual void SetElapsedSinceUpdate(float seconds) = 0;
    virtual int32_t GetUpdateZoneSpace() const = 0; // 1 pixels, otherwise normalised
    // Zones: centre x, y, z, size x, y, z, rotation, ... (nine floats each).
    virtual const std::vector<float>& GetUpdateZones() const = 0;
    // The zone batches (a pass of -1: the texture's default pass; swap: prepare the texture again first).
    virtual const std::vector<CustomRenderTextureBatch>& GetZoneGroups() const = 0;
    // The group's prepared arrays (one entry per zone).
    virtual void GetZoneGroupArrays(size_t group, std::vector<Vector4f>& centers, std::vector<Vector4f>& sizesAndRotations,
                                    std::vector<float>& primitiveIDs) const = 0;
    virtual uint32_t GetCubemapFaceMask() const = 0;
    virtual bool IsDoubleBuffered() const = 0;
    virtual void IncrementUpdateCount() = 0;
    // Instance IDs of the textures its material reads.
    virtual void GetDependencies(std::vector<int32_t>& ids) const = 0;
    // Advances its own timer and asks the manager for initialisation or updates.
    virtual void AdvanceTimer(float now, CustomRenderTextureManager& manager) = 0;
    virtual void PrepareForDraw() = 0;
    virtual void ReleaseTexture() = 0;
    // Makes (face, slice) of mip 0 the render target; secondBuffer for the double buffer's other half.
    virtual bool SetDrawTarget(int32_t face, int32_t slice, bool secondBuffer) = 0;
    virtual int32_t GetTextureInstanceID() const = 0;
};

// Where the manager's drawing goes (the device and the material passes; tests record it).
class CustomRenderTextureDrawing
{
public:
    virtual ~CustomRenderTextureDrawing() = default;
    virtual void SaveRenderTarget() = 0;
    virtual void RestoreRenderTarget() = 0;
    virtual void Clear(const ColorRGBAf& color) = 0;
    // A full-screen quad with the material's pass.
    virtual void Blit(Material& material, int32_t pass) = 0;
    // The same with the manager's copy material: `texture` tinted by `color`.
    virtual void BlitCopy(const ColorRGBAf& color, Texture* texture) = 0;
    virtual void SetViewport(int32_t width, int32_t height) = 0;
    virtual void SetVector(Material& material, const char* name, const Vector4f& value) = 0;
    virtual void SetTexture(Material& material, const char* name, int32_t textureInstanceID) = 0;
    virtual void SetVectorArray(Material& material, const char* name, const std::vector<Vector4f>& values) = 0;
    virtual void SetFloatArray(Material& material, const char* name, const std::vector<float>& values) = 0;
    virtual void SetUpdateDepthState() = 0;
    // vertexCount vertices of procedural triangles with the material's pass.
    virtual void DrawProcedural(Material& material, int32_t pass, int32_t vertexCount) = 0;
};

class CustomRenderTextureManager
{
public:
    explicit CustomRenderTextureManager(CustomRenderTextureDrawing* drawing);
    ~CustomRenderTextureManager();

    void Add(CustomRenderTextureSource& texture);
    void Remove(CustomRenderTextureSource& texture);
    // Queued unless its initialisation mode is realtime or it is queued already.
    void Initialize(CustomRenderTextureSource& texture);
    // count explicit updates, unless its update mode is realtime.
    void Update(CustomRenderTextureSource& texture, int32_t count);
    // Realtime textures: the timers put them here every frame.
    void AddToFrameUpdates(CustomRenderTextureSource& texture);
    void QueueRelease(CustomRenderTextureSource& texture);
    void RequestSort() { m_SortFrameList = true; }

    // Once per frame (unless forced): releases, timers, initialisations, then updates.
    void FrameStep(bool force, int32_t frameCount, float now);

private:
    void Sort(std::vector<CustomRenderTextureSource*>& list) const;
    void InitializePass(std::vector<CustomRenderTextureSource*>& list, bool& drew);
    void InitializeSlice(CustomRenderTextureSource& t, int32_t slice);
    void UpdatePass(std::vector<CustomRenderTextureSource*>& list, bool& drew);
    void DrawSlice(CustomRenderTextureSource& t, int32_t slice);

    CustomRenderTextureDrawing* m_Drawing;
    std::vector<CustomRenderTextureSource*> m_All;
    std::vector<CustomRenderTextureSource*> m_Initialize, m_Initialize2, m_FrameUpdates, m_ExplicitUpdates;
    std::vector<CustomRenderTextureSource*> m_Release[2];
    int32_t m_CurrentRelease = 0;
    bool m_Initialized = false;
    bool m_SortFrameList = false;
    int32_t m_LastFrame = -1;
};

// Start-up: the manager over the device's drawing, stepped by "PostLateUpdate/UpdateCustomRenderTextures".
void RegisterCustomRenderTextureManager();
CustomRenderTextureManager* GetCustomRenderTextureManagerPtr();
void UpdateCustomRenderTextureManager();
