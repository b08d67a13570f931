#pragma once
// Support for a script-driven render pipeline named by the graphics settings: the default materials
// such a pipeline may supply, the render context with its camera list and shared blit material, and
// the release of per-camera data after the pipeline rendered. Without a pipeline every lookup gives
// nothing and callers use their built-in fallbacks.

#include <cstdint>
#include <vector>

class Camera;
class Material;
class Object;
class ScriptableRenderContext;

enum RenderPipelineDefaultMaterialKind : int32_t
{
    kPipelineDefaultMaterial = 0,
    kPipelineDefaultParticleMaterial = 1,
    kPipelineDefaultLineMaterial = 2,
    kPipelineDefaultTerrainMaterial = 3,
    kPipelineDefaultUIMaterial = 4,
    kPipelineDefaultUIOverdrawMaterial = 5,
    kPipelineDefaultUIETC1SupportedMaterial = 6,
    kPipelineDefault2DMaterial = 7,
    kPipelineDefaultMaterialKindCount = 8,
};

// The script method consulted for a kind; null for a kind out of range.
const char* GetRenderPipelineDefaultMaterialMethod(int kind);

// What the scripting layer answers; each may be absent (no scripting: no pipeline).
struct RenderPipelineHooks
{
    bool (*scriptingAvailable)() = nullptr;
    // The graphics settings' custom pipeline asset, resolved; null when unset or unloadable.
    Object* (*getPipelineAsset)() = nullptr;
    // Invokes the named method without arguments on the asset's script object; the native object
    // behind the result, null when the method is missing or returns null.
    Object* (*invokeAssetMethod)(Object* asset, const char* method) = nullptr;
    // Whether the pipeline made its pipeline object.
    bool (*hasPipelineInstance)() = nullptr;
    // The pipeline's render entry with the render context.
    void (*invokeRender)(ScriptableRenderContext& context) = nullptr;
    // Releases the render loop's cached objects of one camera (null: every camera).
    void (*releaseCameraCachedData)(Camera* camera) = nullptr;
};
RenderPipelineHooks& GetRenderPipelineHooks();

// The pipeline's material of a kind; null for a kind of 8 or more or when the pipeline gives none.
Material* GetRenderPipelineDefaultMaterial(int kind);
// The native object behind the asset method's result, or null.
Object* InvokeRenderPipelineAssetMethod(const char* method);
bool IsRenderPipelineActive();

class ScriptableRenderContext
{
public:
    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Stores the cameras, runs the pipeline's render entry, forgets the cameras and releases their
    // cached per-camera objects.
    void RenderWithPipeline(const std::vector<Camera*>& cameras);
    static void ReleaseAllCamerasCachedData();

    int GetNumberOfCameras_Internal() const;
    Camera* GetCamera_Internal(int index) const;
    // For the pipeline's own entry while it renders.
    void SetActiveCameras(const std::vector<Camera*>* cameras) { m_ActiveCameras = cameras; }

    // The shared blit material (null when its shader was not there yet).
    static Material* GetBlitMaterial();
    // Drops the shared blit material (shut-down).
    static void CleanupBlitMaterial();

private:
    const std::vector<Camera*>* m_ActiveCameras = nullptr;
    std::vector<int32_t> m_Commands;
};
