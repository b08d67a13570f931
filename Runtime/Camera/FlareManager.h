#pragma once
// Lens flares: the Flare asset (a texture, its layout and a list of sprite elements), the
// FlareLayer a camera's game object carries to see flares, and the FlareManager that holds one slot
// per flaring light and one fade value per slot and flare-enabled camera, and draws the flares of
// the current camera along the line from each light's screen position through the screen centre.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AssetTypeForwards.h"

class Camera;
class Material;
class Transform;
struct TransformAccess;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f; // 0 at the light, 1 at the screen centre
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1, 1, 1, 0};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ImageIndex, "m_ImageIndex");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(m_Rotate, "m_Rotate");
        transfer.Transfer(m_Zoom, "m_Zoom");
        transfer.Transfer(m_Fade, "m_Fade");
    }
};

class Flare : public NamedObject
{
    DECLARE_NATIVE_CLASS(Flare, NamedObject, Flare)
public:
    explicit Flare(MemLabelId label) : NamedObject(label) {}
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};

class FlareLayer : public Behaviour
{
    DECLARE_NATIVE_CLASS(FlareLayer, Behaviour, FlareLayer)
public:
    explicit FlareLayer(MemLabelId label) : Behaviour(label) {}
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

struct FlareSlot
{
    ColorRGBAf color{1, 1, 1, 1};
    Vector3f position{0, 0, 0}; // or the direction, for directional lights
    int32_t flare = 0;          // the flare asset's instance ID
    Transform* transform = nullptr;
    uint32_t layerMask = 0xFFFFFFFFu;
    uint32_t ignoredLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    int32_t hierarchyIndex = 0;
    bool directional = false;
    bool used = false;
    // Beside the slot while a camera renders: its viewport point.
    Vector3f viewportPoint{0, 0, 0};
};

// What one flare's geometry needs (the job data of its fill).
struct FlareGeometryInput
{
    Matrix4x4f cameraMatrix;        // world to camera
    Matrix4x4f inverseCameraMatrix; // camera to world
    Vector3f cameraPosition{0, 0, 0};
    Vector3f cameraUp{0, 1, 0};
    float brightness = 0.0f; // slot brightness x fade
    ColorRGBAf color{1, 1, 1, 1};
    int32_t textureLayout = 0;
    float fogDensity = 0.0f;
    float nearPlane = 0.6f;
    bool directional = false;
    bool useFog = false;
    bool worldSpace = false;
    bool linear = false;
    Vector3f position{0, 0, 0};
    float halfTexelU = 0.0f, halfTexelV = 0.0f;
    const FlareElement* elements = nullptr;
    int elementCount = 0;
};

struct FlareVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// The texture rectangle (uA, vA)-(uB, vB) of an image, before the v flip.
void GetFlareImageRect(int layout, uint32_t image, float halfU, float halfV, float out[4]);
// 4 vertices and 6 indices per element; `baseVertex` offsets the indices.
void FillFlareGeometry(const FlareGeometryInput& input, FlareVertex* vertices, uint16_t* indices, uint16_t baseVertex);

class FlareManager
{
public:
    // Takes the first free slot or appends one; every camera's fade for it starts at 0.
    int32_t AddFlare(int32_t hierarchyIndex);
    void UpdateFlare(int32_t slot, int32_t flare, Transform* transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                     uint32_t ignoredLayers, float brightness, float fadeSpeed);
    // Detaches the slot's transform and marks it unused (slots are never removed).
    void DeleteFlare(int32_t slot);
    const FlareSlot* GetSlot(int32_t slot) const;
    size_t GetUsedCount() const;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // The camera's fade values (null when the camera has no flare layer).
    const std::vector<float>* GetFades(const Camera& camera) const;

    // Visibility and fade for the current camera, then its flares in as few draws as textures.
    void RenderFlares(const Matrix4x4f& worldToCamera);
    // Visibility and fade only (the first step of a render); answers whether the camera sees flares.
    bool UpdateFades(Camera& camera, float deltaTime);
    void ForgetMaterial() { m_Material = nullptr; }
    // A light's replaced transform becomes its slot's transform.
    void OnTransformsReplaced(const TransformAccess* changes, uint32_t count);

private:
    std::map<const Camera*, std::vector<float>> m_Cameras;
    std::vector<FlareSlot> m_Slots;
    Material* m_Material = nullptr;
};

FlareManager& GetFlareManager();
// The flare manager's two hierarchy-change systems, registered with the camera module.
void CreateFlareManager();
void DestroyFlareManager();

// Registers Flare and FlareLayer with their transfers.
void BindFlareClasses();

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Align();
    transfer.Transfer(m_UseFog, "m_UseFog");
}
