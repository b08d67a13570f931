#pragma once
// Skybox: the component a camera's game object may carry to draw its own sky material instead of
// the scene's, and the routine that draws a sky material around a camera. The sky is either six
// cube faces (a shader with exactly six passes, one per face) or a subdivided sphere drawn once per
// eligible pass; both geometries are made on first use and kept until the device goes away.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectLinks.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Material;

class Skybox : public Behaviour
{
    DECLARE_NATIVE_CLASS(Skybox, Behaviour, Skybox)
public:
    explicit Skybox(MemLabelId label);

    // The skybox is in no manager list: cameras look it up on their own game object.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The custom material, loaded when needed; null when unset or gone.
    Material* GetMaterial() const;
    void SetMaterialInstanceID(int32_t instanceID) { m_CustomSkybox = PPtr<Material>(instanceID); }
    int32_t GetMaterialInstanceID() const { return m_CustomSkybox.GetInstanceID(); }

private:
    PPtr<Material> m_CustomSkybox;
};

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

// Draws `material` as the sky of `camera` into the current target (nothing for null). The device's
// world, view and projection matrices are restored afterwards.
void RenderSkybox(Material* material, const Camera& camera);
// The sun of sky shaders: "_LightColor0" = the render settings' sun (else the main directional light
// of the camera's scene mask) in the shaders' colour space, zero without one or while a reflection
// cube is captured; "_WorldSpaceLightPos0" = its backward direction.
void SetSkyMainLight(const Camera& camera);
// One cube face (pass `face`, six vertices) and the sphere (every pass of kind 0, 1 or 4).
void DrawSkyboxFace(Material& material, int face);
void DrawSkyboxSphere(Material& material);
// Deletes both sky buffers through the device and forgets the sphere's vertex format.
void ReleaseSkyboxBuffers();

// The projection the sky is drawn with: an infinite far plane at near distance `nearDistance`
// (identity-based for orthographic cameras).
Matrix4x4f CalculateSkyboxProjection(const Camera& camera, float nearDistance, float projectionEpsilonFactor);

// The sphere's vertex positions (unit length, three per triangle), built once per process.
void BuildSkyboxSphereVertices(std::vector<Vector3f>& out);

// Six entries of three vectors each: cubemap renderers build each face's view matrix from an entry.
const Vector3f (&GetCubemapFaceOrientations())[6][3];
// The cube's 36 corners of six faces (two triangles each) as position and (u, v).
struct SkyboxCubeVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
const SkyboxCubeVertex (&GetSkyboxCubeVertices())[36];

void BindSkyboxClass();
