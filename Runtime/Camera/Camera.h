#pragma once
// Camera: the component that turns a scene into pixels. It holds the projection (perspective,
// orthographic or physical lens), the part of the target it draws to, what it clears to, which
// layers it sees, where it renders and its order among the cameras. Matrices are rebuilt lazily:
// setters only mark the projections stale; the getters rebuild them. The view follows the game
// object's transform while it is implicit (camera space looks down -z).
//
// Every constructed camera is in AllCameras; the enabled ones of active game objects are in the
// RenderManager, which orders them by depth.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Utilities/BitField.h"

class Camera;
struct CullingParameters;
class Pass;
struct RenderSurfaceBase;
class GameObject;

// Projection modes.
enum ProjectionMatrixMode : int32_t
{
    kProjectionExplicit = 0, // set from outside, never rebuilt
    kProjectionImplicit = 1, // field of view or orthographic size, aspect and clip planes
    kProjectionPhysical = 2, // sensor size, focal length, lens shift and gate fit
};

enum GateFitMode : int32_t
{
    kGateFitNone = 0,
    kGateFitVertical = 1,
    kGateFitHorizontal = 2,
    kGateFitFill = 3,
    kGateFitOverscan = 4,
};

// Clear flags: 1 sky (colour when there is no sky), 2 solid colour, 3 depth only, 4 nothing.
enum CameraClearFlags : uint32_t
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepth = 3,
    kClearNothing = 4,
};

// The index of a camera's command-buffer lists.
enum CameraEventPoint : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventBeforeHaloAndLensFlares = 23,
    kCameraEventAfterHaloAndLensFlares = 24,
    kCameraEventCount = 25,
};

// Camera kinds (m_CameraType).
enum CameraType : int32_t
{
    kCameraTypeGame = 1,
    kCameraTypePreview = 4,
    kCameraTypeVR = 8,
    kCameraTypeReflection = 16,
};

// The eyes of the conversions: 0 left, 1 right, 2 mono.
enum MonoOrStereoscopicEye : int32_t
{
    kEyeLeft = 0,
    kEyeRight = 1,
    kEyeMono = 2,
};

// Layer culling set-up the culling starts from (planar: far distance per layer along the view
// axis; spherical: distance from the camera).
enum LayerCullingMode : int32_t
{
    kLayerCullingNone = 0,
    kLayerCullingPlanar = 1,
    kLayerCullingSpherical = 2,
};

// What the camera hands to the culling: its culling matrix and planes, position, LOD values and
// layer distances.
struct CameraCullingParameters
{
    Matrix4x4f cullingMatrix;
    Vector3f position;
    Plane planes[6];
    float fieldOfView = 60.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    int32_t viewportHeight = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = 0x8000000000000000ull;
    LayerCullingMode layerCullMode = kLayerCullingNone;
    float layerFarCullDistances[32] = {};
    // The base distance of the planar layer distances (-(position . forward)).
    float baseFarDistance = 0.0f;
};

// The matrices saved and restored around temporary changes.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f skyProjection;
    bool autoViewMatrix = true;
    int32_t projectionMode = kProjectionImplicit;
    bool autoSkyProjection = true;
};

// A native render-event callback: runs at the event point its code names.
struct CameraRenderEventCallback
{
    void (*callback)(void* user, Camera* camera, int32_t code) = nullptr;
    void* user = nullptr;
    int32_t eventCode = 0;
    bool operator==(const CameraRenderEventCallback& o) const
    {
        return callback == o.callback && user == o.user && eventCode == o.eventCode;
    }
};

// The services a camera needs from the textures and the render loops, which live above it. Each
// hook is optional; without one the camera behaves as if the thing did not exist.
struct CameraServiceHooks
{
    // The size of a render texture in pixels; false when the texture is not loaded.
    bool (*renderTextureSize)(int32_t instanceID, int32_t& width, int32_t& height) = nullptr;
    // Releases a render texture's surfaces (target texture clean-up).
    void (*releaseRenderTexture)(int32_t instanceID) = nullptr;
    // Releases the objects held for a camera in the per-camera resource table.
    void (*releaseCameraResources)(int32_t cameraInstanceID) = nullptr;
    // The physics ray casts of the camera queries: the game object hit first within the distance,
    // against the layer mask, in the physics scene of the given game object; null when none.
    GameObject* (*raycast3D)(GameObject* scene, const Ray& ray, float distance, uint32_t mask) = nullptr;
    GameObject* (*raycast2D)(GameObject* scene, const Ray& ray, float distance, uint32_t mask) = nullptr;
    // The render textures' part of a camera render: make a texture the device's active target
    // (false when it has no surfaces), and whether its colour format is high dynamic range.
    bool (*activateRenderTexture)(int32_t instanceID) = nullptr;
    // A render texture's colour format facts (false when the texture is not loaded).
    bool (*renderTextureInfo)(int32_t instanceID, struct RenderTextureTargetInfo& out) = nullptr;
    // The temporary-texture pool: a texture (instance ID) for the description, 0 on failure; and
    // its return.
    int32_t (*getTemporaryTexture)(const struct TemporaryTextureRequest& request) = nullptr;
    void (*releaseTemporaryTexture)(int32_t instanceID) = nullptr;
    // A camera stack's intermediate target: a pooled texture pair (one texture outside stereo
    // layouts) allocated into a holder; the texture of an index (instance ID, 0 when none); the
    // holder's release back to the pool and its end.
    void* (*allocateIntermediate)(const struct TemporaryTextureRequest& request) = nullptr;
    int32_t (*intermediateTexture)(void* holder, int index) = nullptr;
    void (*releaseIntermediate)(void* holder) = nullptr;
    // Names a render texture, sets its filter mode (0 point, 1 bilinear) and creates it; false when
    // it cannot be created.
    bool (*prepareRenderTexture)(int32_t instanceID, const char* name, int filterMode) = nullptr;
    // Makes a mip and cube face (-1: none) of a render texture the active target.
    bool (*activateRenderTextureFace)(int32_t instanceID, int mip, int face, uint32_t flags) = nullptr;
    // The render texture active on the device (0: the back buffer).
    int32_t (*activeRenderTexture)() = nullptr;
    // The grab passes of a forward loop: one map per loop; a grab pass prepared for the camera
    // (true: the map serves it); the map's end; and every grab texture given back once a camera
    // has finished rendering.
    void* (*createGrabPassMap)() = nullptr;
    bool (*prepareGrabPass)(void* map, const Pass& pass, const Camera& camera) = nullptr;
    void (*destroyGrabPassMap)(void* map) = nullptr;
    void (*releaseGrabTextures)() = nullptr;
    // A render texture's colour and depth surfaces, created when needed (false when none).
    bool (*renderTextureSurfaces)(int32_t instanceID, RenderSurfaceBase*& color, RenderSurfaceBase*& depth) = nullptr;
    // Names a render texture and gives it point filtering (the render paths' own targets).
    void (*nameRenderTextureWithPointFilter)(int32_t instanceID, const char* name) = nullptr;
    // A camera added at run time takes the "OnRenderImage" filters of the enabled script
    // components already on its game object.
    void (*registerImageFilters)(Camera& camera) = nullptr;
};
CameraServiceHooks& GetCameraServiceHooks();

struct RenderTextureTargetInfo
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorFormat = 0; // render-texture format code (9 the default HDR format, 1 and 3 depth)
    bool floatingPoint = false;
    bool hdr = false;
    bool dynamicallyScalable = false;
    int32_t samples = 1;
};

struct TemporaryTextureRequest
{
    int32_t width = -1; // -1: the current camera's size
    int32_t height = -1;
    int32_t depthFormat = 0;
    int32_t colorFormat = 7;
    int32_t readWrite = 0;
    uint32_t flags = 0;
    int32_t samples = 1;
};

class Camera : public Behaviour
{
    DECLARE_NATIVE_CLASS(Camera, Behaviour, Camera)
public:
    explicit Camera(MemLabelId label);
    ~Camera() override;

    // ---- life cycle ----
    void Reset() override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- properties (the script face binds to these) ----
    float GetNear() const { return m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_FarClip; }
    void SetFar(float value);
    // The field of view in degrees (vertical).
    float GetFov() const { return m_FieldOfView; }
    // Clamped to 0.00001..179; in physical mode the focal length follows.
    void SetFov(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetDepth() const { return m_Depth; }
    // Re-inserts the camera in the RenderManager's order when it is registered.
    void SetDepth(float value);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float value);
    // Aspect = pixel viewport width / height (1 when the height is 0); aspect becomes automatic.
    void ResetAspect();
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    int32_t GetTargetDisplay() const { return 0; }
    int32_t GetTargetEye() const { return m_TargetEye; }
    bool GetAllowHDR() const { return m_HDR; }
    void SetAllowHDR(bool value) { m_HDR = value; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool value) { m_AllowMSAA = value; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetUseGraphicsSettingsTransparencySort() const { return m_UseGraphicsSettingsTransparencySort; }
    int32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int32_t mode) { m_DepthTextureMode = mode; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_SphericalLayerCulling; }
    void SetLayerCullSpherical(bool value) { m_SphericalLayerCulling = value; }
    uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }
    void SetSceneCullingMask(uint64_t mask) { m_SceneCullingMask = mask; }
    int32_t GetProjectionMode() const { return m_ProjectionMatrixMode; }
    const Vector2f& GetSensorSize() const { return m_SensorSize; }
    void SetSensorSize(const Vector2f& size);
    const Vector2f& GetLensShift() const { return m_LensShift; }
    void SetLensShift(const Vector2f& shift);
    int32_t GetGateFit() const { return m_GateFitMode; }
    void SetGateFit(int32_t mode);
    float GetFocalLength() const { return m_FocalLength; }
    // In physical mode the field of view follows.
    void SetFocalLength(float value);
    bool GetUsePhysicalProperties() const { return m_ProjectionMatrixMode == kProjectionPhysical; }
    void SetUsePhysicalProperties(bool value);
    // Clamps the focal length to the sensor and derives the field of view from it.
    void UpdatePhysicalFieldOfView();
    float GetPhysicalFieldOfView() const { return m_PhysicalFieldOfView; }
    const Vector2f& GetPhysicalLensShift() const { return m_PhysicalLensShift; }
    // The field-of-view value of the animation bindings (derived from the focal length in physical mode).
    float GetAnimatedFieldOfView() const;
    void SetAnimatedFieldOfView(float value);
    // Back to an implicit projection with an automatic sky projection (screen capture).
    void ResetProjectionMatrix();

    // ---- target ----
    PPtr<RenderTexture> GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(PPtr<RenderTexture> texture);
    // The texture the camera draws into now (0 = the back buffer).
    int32_t GetCurrentTargetTexture() const { return m_CurrentTarget; }
    // A render texture's surfaces are about to be released / the texture is destroyed: every camera
    // using it lets go of it.
    static void OnRenderTextureRelease(int32_t textureInstanceID);
    static void OnRenderTextureDestroy(int32_t textureInstanceID);
    // Explicit target buffers: 1 to 8 colour surfaces and a depth surface drawn into instead of a
    // texture (a null first colour surface or depth surface stands for the device's back buffer's).
    void SetTargetBuffers(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth);
    RenderSurfaceBase* GetTargetColorBuffer(int index) const { return index >= 0 && index < 8 ? m_TargetColorBuffers[index] : nullptr; }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    bool HasExplicitTargetBuffers() const { return m_ExplicitTargetBuffers; }
    // A screen's surfaces go away: every camera drawing into the colour surface or the depth surface
    // gets the device's back-buffer surfaces (no texture) as its target. Answers how many did.
    static int ResetTargetBuffersUsing(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);

    // ---- matrices (matrices and conversions) ----
    // The view: rebuilt from the transform on every read while implicit.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix() const;
    // Rebuilt only when stale (mode 0 keeps the stored matrix).
    const Matrix4x4f& GetProjectionMatrix() const;
    // Stores the matrix and makes the projection explicit; a matrix without an oblique near plane
    // also becomes the sky projection.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    // The sky projection with its depth range replaced for the given near distance.
    Matrix4x4f GetSkyboxProjectionMatrix(float nearDistance) const;
    Matrix4x4f GetNonJitteredProjectionMatrix() const;
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    const Matrix4x4f& GetCurrentViewProjectionMatrix() const { return m_CurrentViewProjectionMatrix; }
    void SetCurrentViewProjectionMatrix(const Matrix4x4f& matrix) { m_CurrentViewProjectionMatrix = matrix; }
    // The same per eye (0 or 1) of single-pass stereo rendering.
    const Matrix4x4f& GetStereoPreviousViewProjectionMatrix(int eye) const { return m_StereoPreviousViewProjection[eye == 1 ? 1 : 0]; }
    void SetStereoCurrentViewProjectionMatrix(int eye, const Matrix4x4f& matrix) { m_StereoCurrentViewProjection[eye == 1 ? 1 : 0] = matrix; }
    // The previous view-projections take the current ones (once a frame).
    void RollViewProjectionMatrices()
    {
        m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix;
        m_StereoPreviousViewProjection[0] = m_StereoCurrentViewProjection[0];
        m_StereoPreviousViewProjection[1] = m_StereoCurrentViewProjection[1];
    }
    // Both view-projections become the device-convention projection × view.
    void ResetPreviousViewProjection();
    // The projection for given planes (perspective with the given field of view, or the camera's
    // orthographic size).
    Matrix4x4f CalculateProjectionMatrixFromPlanes(float fieldOfView, float nearPlane, float farPlane) const;
    // The near and far distances a projection implies.
    void GetProjectionNearFar(float& nearPlane, float& farPlane) const;
    static bool IsMatrixOblique(const Matrix4x4f& m) { return m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f; }
    CameraMatrixState SaveMatrixState() const;
    void RestoreMatrixState(const CameraMatrixState& state);
    // The physical gate-fit result: (x shift, y shift, 1) of the frustum in mode 2, else (0, 0, 1).
    Vector3f GetFrustumShift() const;

    // ---- viewport ----
    // The target size in pixels (target texture, else the screen).
    Vector2f GetTargetSize(bool dynamicScale = false) const;
    Rectf GetPixelRect() const;
    RectInt GetPixelRectInt() const;
    Rectf GetRenderRectangle() const { return GetPixelRect(); }
    bool IsValidToRender() const;
    // The culling parameters of this camera's view: planes, masks, layer distances, level-of-detail
    // and light-culling view, and the renderer registry's node sets. False, filling nothing, when
    // the camera cannot render. One view only: the stereo flag changes nothing.
    bool FillCullingParameters(bool stereo, CullingParameters& parameters) const;
    // Width and height of the view at a distance.
    Vector2f GetFrustumSize(float distance) const;
    float CalculateFarPlaneWorldSpaceLength() const;
    void CalculateCullingParameters(CameraCullingParameters& out, bool replaceNearFar = false) const;

    // ---- conversions ----
    Vector3f WorldToScreenPoint(const Vector3f& point, int32_t eye = kEyeMono, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point, int32_t eye = kEyeMono) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point, int32_t eye = kEyeMono, bool* ok = nullptr) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point, int32_t eye = kEyeMono) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    // Camera-space x and y of a viewport point (z kept).
    Vector3f ViewportToCameraPoint(const Vector3f& viewport, int32_t eye = kEyeMono) const;
    // Lower-left, upper-left, upper-right, lower-right corners of a viewport rectangle at a distance.
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f out[4]) const;
    Ray ScreenPointToRay(const Vector2f& point, int32_t eye = kEyeMono) const;
    // The game object the physics (3D or 2D) reports first along the ray, or null.
    GameObject* RaycastTry(const Ray& ray, float distance) const;
    GameObject* RaycastTry2D(const Ray& ray, float distance) const;

    // ---- command buffers and callbacks ----
    void AddRenderEventCallback(const CameraRenderEventCallback& entry);
    void RemoveRenderEventCallback(const CameraRenderEventCallback& entry);
    const std::vector<CameraRenderEventCallback>& GetRenderEventCallbacks() const { return m_RenderEventCallbacks; }

    // ---- state read by the render loops ----
    bool IsInRender() const { return m_InRender; }
    void SetInRender(bool value) { m_InRender = value; }
    bool IsInCull() const { return m_InCull; }
    void SetInCull(bool value) { m_InCull = value; }
    bool IsProjectionStale() const { return m_ProjectionStale; }
    bool IsSkyProjectionStale() const { return m_SkyProjectionStale; }
    bool GetAutoAspect() const { return m_AutoAspect; }
    bool GetAutoSkyProjection() const { return m_AutoSkyProjection; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    // The rendering path the camera renders with: the tier's path for -1, forward where the device
    // lacks the deferred path or the projection is orthographic or oblique.
    int EffectiveRenderingPath() const;
    // m_Velocity = (world position - m_LastPosition) x inverse frame time; m_LastPosition follows.
    void UpdateVelocity();
    void SetCurrentTargetTexture(int32_t texture) { m_CurrentTarget = texture; }
    bool GetTargetIsHDR() const { return m_TargetIsHDR; }
    bool GetResetStencilAfterLighting() const { return m_ResetStencilAfterLighting; }
    void SetTargetIsHDR(bool value) { m_TargetIsHDR = value; }
    bool IsInOnDemandRender() const { return m_InOnDemandRender; }
    void SetInOnDemandRender(bool value) { m_InOnDemandRender = value; }
    bool GetTransparentsUseJitter() const { return m_TransparentsUseJitter; }
    bool IsNonJitteredProjectionValid() const { return m_NonJitteredProjectionValid; }
    // The render driver's per-camera holder of the current render context (owned by the camera).
    struct CameraRenderLoopHolder* GetRenderLoopHolder() const { return m_RenderLoopHolder; }
    // The shadow maps rendered for this camera's lights during its current render.
    class ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }
    // The depth and depth-normals textures of the current render (temporary textures, 0 none).
    int32_t GetDepthTexture() const { return m_DepthTexture; }
    void SetDepthTexture(int32_t texture) { m_DepthTexture = texture; }
    int32_t GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void SetDepthNormalsTexture(int32_t texture) { m_DepthNormalsTexture = texture; }
    void SetRenderLoopHolder(struct CameraRenderLoopHolder* holder) { m_RenderLoopHolder = holder; }
    // Whether the camera renders a picture per eye: only when the screen shows stereo (no VR
    // device is ever present here). A camera drawing into a texture does not, except a VR camera
    // outside play.
    bool IsStereoEnabled() const;

    // Every constructed camera (unordered after removals).
    static const std::vector<Camera*>& GetAllCameras();

private:
    void MarkProjectionsStale()
    {
        m_ProjectionStale = true;
        m_SkyProjectionStale = true;
    }
    void RecomputeGateFit();
    // The perspective or orthographic projection of the implicit mode.
    Matrix4x4f CalculateImplicitProjection() const;
    Matrix4x4f CalculatePhysicalProjection() const;
    void SetTargetBuffers(int32_t texture);
    bool IsRegistered() const { return IsAddedToManager(); }

    // Serialized.
    uint32_t m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    int32_t m_ProjectionMatrixMode = kProjectionImplicit;
    Vector2f m_SensorSize{36.0f, 24.0f};
    Vector2f m_LensShift{0.0f, 0.0f};
    int32_t m_GateFitMode = kGateFitHorizontal;
    float m_FocalLength = 50.0f;
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 0.0f, 0.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = 60.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 5.0f;
    float m_Depth = 0.0f;
    BitField32 m_CullingMask;
    int32_t m_RenderingPath = -1;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    bool m_HDR = true;
    bool m_AllowMSAA = true;
    bool m_AllowDynamicResolution = false;
    bool m_ForceIntoRT = false;
    bool m_OcclusionCulling = true;
    float m_StereoConvergence = 10.0f;
    float m_StereoSeparation = 0.022f;

    // Matrices (mutable: the getters rebuild them lazily).
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_SkyProjectionMatrix;
    Matrix4x4f m_CullingMatrix;
    float m_SavedFieldOfView = 0.0f;

    // Target: 0 is the back buffer.
    int32_t m_CurrentTarget = 0;
    bool m_ExplicitTargetBuffers = false;
    RenderSurfaceBase* m_TargetColorBuffers[8] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceBase* m_TargetDepthBuffer = nullptr;

    uint32_t m_EventMask = 0xFFFFFFFFu;
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    bool m_UseGraphicsSettingsTransparencySort = true;
    int32_t m_DepthTextureMode = 0;
    mutable bool m_ProjectionStale = true;
    mutable bool m_SkyProjectionStale = true;
    bool m_AutoViewMatrix = true;
    bool m_AutoSkyProjection = true;
    bool m_AutoCullingMatrix = true;
    bool m_AutoAspect = true;
    bool m_SphericalLayerCulling = false;
    bool m_TargetIsHDR = false;
    bool m_ResetStencilAfterLighting = false;
    int32_t m_CameraType = kCameraTypeGame;
    uint64_t m_SceneCullingMask = 0x8000000000000000ull;
    bool m_InRender = false;
    bool m_InOnDemandRender = false;
    bool m_InCull = false;
    bool m_NonJitteredProjectionValid = false;
    bool m_TransparentsUseJitter = true;
    std::vector<CameraRenderEventCallback> m_RenderEventCallbacks;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_CurrentViewProjectionMatrix;
    Matrix4x4f m_StereoPreviousViewProjection[2];
    Matrix4x4f m_StereoCurrentViewProjection[2];
    Matrix4x4f m_NonJitteredProjectionMatrix;
    float m_PhysicalFieldOfView = 60.0f;
    Vector2f m_PhysicalLensShift{0.0f, 0.0f};
    struct CameraRenderLoopHolder* m_RenderLoopHolder = nullptr;
    class ShadowMapCache* m_ShadowMapCache = nullptr;
    int32_t m_DepthTexture = 0;
    int32_t m_DepthNormalsTexture = 0;
};

// True when the camera's current target (a render texture) has an HDR colour format.
bool IsCameraTargetHDR(int32_t textureInstanceID);

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    // The enumerated members go through a 32-bit integer each.
    int32_t mode = m_ProjectionMatrixMode;
    transfer.Transfer(mode, "m_projectionMatrixMode");
    m_ProjectionMatrixMode = mode;
    transfer.Align();
    transfer.Transfer(m_SensorSize, "m_SensorSize", 0x200000);
    transfer.Transfer(m_LensShift, "m_LensShift", 0x200000);
    int32_t gateFit = m_GateFitMode;
    transfer.Transfer(gateFit, "m_GateFitMode");
    m_GateFitMode = gateFit;
    transfer.Transfer(m_FocalLength, "m_FocalLength", 0x800000);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800000);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", 0x800000);
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 0x800000);
    int32_t eye = m_TargetEye;
    transfer.Transfer(eye, "m_TargetEye");
    m_TargetEye = eye;
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", 0x800000);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

// Registers the camera class (and its transfers and old field name).
void BindCameraClasses();
