#pragma once
// Camera stacks: runs of cameras that draw one after another into the same target with the same
// viewport. A stack decides once where its cameras render (the back buffer, the camera's own
// target, or an intermediate texture the last camera copies to the final target), and while it
// renders its state hands out the temporary built-in textures the render paths ask for by type.

#include <cstdint>
#include <vector>

class Camera;

struct CameraTargetDescription
{
    float viewport[4] = {0, 0, 0, 0};
    int32_t targetTexture = 0; // render texture instance ID, 0 for the screen
    const void* colorBuffers[8] = {};
    const void* depthBuffer = nullptr;
    int32_t reserved = 0;
    int32_t colorBufferCount = 0;
    bool stereo = false;
    int32_t stereoMode = 0;

    // colorBufferCount and stereoMode are not compared.
    bool operator==(const CameraTargetDescription& o) const;
    bool operator!=(const CameraTargetDescription& o) const { return !(*this == o); }
};

struct CameraStack
{
    std::vector<int32_t> cameras;
    CameraTargetDescription description;
    bool forceIntoRenderTexture = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

enum CameraStackTargetType : int32_t
{
    kCameraStackIntermediate = 0,
    kCameraStackCameraTarget = 1,
    kCameraStackBackBuffer = 2,
};

enum { kCameraStackBuiltinTextureCount = 20 };

// What the target-type decision reads of a stack's target texture.
struct CameraStackTargetFormat
{
    bool exists = false;
    int32_t colorFormat = 0;
    bool floatingPoint = false;
    int32_t samples = 1;
};

// The decision table: back buffer, camera target or intermediate.
CameraStackTargetType ComputeCameraStackTargetType(const CameraTargetDescription& description, const CameraStackTargetFormat& target,
                                                   bool forceIntoRenderTexture, bool hdr, bool deferred, bool dynamicResolution);

CameraTargetDescription GetCameraTargetDescription(const Camera& camera);
// Builds the stacks of a camera list (instance IDs) in order.
void FindCameraStacks(const std::vector<int32_t>& cameras, std::vector<CameraStack>& out);
// 1 without multisampling, else the quality level's anti-aliasing clamped to [1, 8].
int GetQualityMSAASamples();

class CameraStackState
{
public:
    CameraStackState() { Clear(); }
    ~CameraStackState();
    CameraStackState(const CameraStackState&) = delete;
    CameraStackState& operator=(const CameraStackState&) = delete;

    void Clear();
    void BeginStack(const CameraStack& stack, bool singleCamera);
    void BeginSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetTargetTexture(int32_t texture) { m_Description.targetTexture = texture; }
    bool IsLastCamera() const { return m_CurrentCamera == m_LastCamera; }
    bool FirstCameraLoadsTarget() const;
    // Where the current camera renders (reading false) or where results are read from (true).
    int32_t GetCurrentTarget(bool reading) const;
    // Where the current camera draws its scene: the intermediate texture of an intermediate stack
    // for every camera, the last one included (its image effects or final copy then write the real
    // target from there), else the current target.
    int32_t GetRenderTarget();
    int32_t GetIntermediateTarget();
    int32_t GetFinalTarget() const;
    int32_t GetBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags, int samples);
    int32_t PeekBuiltinTexture(int type) const;
    void ReleaseTemporaryTextures();

    CameraStackTargetType GetTargetType() const { return m_TargetType; }
    bool IsHDR() const { return m_HDR; }
    bool IsDeferred() const { return m_Deferred; }
    bool IsSingleCamera() const { return m_SingleCamera; }
    const CameraTargetDescription& GetDescription() const { return m_Description; }

private:
    bool IsDynamicallyScaled() const;

    int32_t m_BuiltinTextures[kCameraStackBuiltinTextureCount];
    int32_t m_Intermediate = 0;      // the holder's texture for the intermediate index
    void* m_IntermediateHolder = nullptr; // the pooled pair, made on first use
    CameraStackTargetType m_TargetType = kCameraStackBackBuffer;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    CameraTargetDescription m_Description;
    bool m_ForceIntoRenderTexture = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_DynamicResolution = false;
    bool m_SingleCamera = false;
    bool m_HasCommandBuffers = false;
};

// A one-camera stack for a standalone render (script render, probe render): makes the camera and
// this state current in the render manager and restores the previous ones at the end.
class CameraStackScope
{
public:
    explicit CameraStackScope(Camera& camera);
    ~CameraStackScope();
    CameraStackScope(const CameraStackScope&) = delete;
    CameraStackScope& operator=(const CameraStackScope&) = delete;

private:
    CameraStackState m_State;
    Camera* m_PreviousCamera;
    CameraStackState* m_PreviousState;
};

// The image filters of a camera: whether its game object has image effects (none until the
// image-effect chain is filled).
bool CameraHasImageEffects(const Camera& camera);
// The intermediate colour format code for (want HDR, mode, flags).
int32_t ChooseIntermediateFormat(bool wantHDR, int mode, uint32_t flags);
