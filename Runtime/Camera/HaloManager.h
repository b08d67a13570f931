#pragma once
// The halo list: one entry per light that draws a halo, with what the halo pass needs (owner
// transform, packed colour, layer mask, size). Every camera draws all its visible halos after the
// opaque geometry in one triangle-strip draw from the device's dynamic vertex buffer: 21 vertices
// per halo, built in groups of 64 halos on the job workers.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Light;
class Material;
class Transform;
struct CullResults;
struct TransformAccess;

struct HaloEntry
{
    Transform* m_Owner = nullptr; // the owner; null until set
    Vector3f m_WorldPosition{0, 0, 0};
    Vector3f m_ViewPosition{0, 0, 0};
    uint32_t m_Color = 0xFF000000u; // packed RGBA, red lowest: (0, 0, 0, 255)
    float m_HaloSize = 1.0f;
    int32_t m_Handle = 0;
    uint32_t m_LayerMask = 1;
    int32_t m_TransformSystem = 1;
    Light* m_Light = nullptr;
};

// One halo vertex: position, packed colour, texture coordinate (24 bytes).
struct HaloVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

enum
{
    kHalosPerGroup = 64,
    kHaloVertexCount = 21,
};

// Up to 64 visible halos of one camera, filled into their own part of the vertex chunk.
struct HaloGroup
{
    HaloEntry halos[kHalosPerGroup];
    Vector3f cameraPosition{0, 0, 0};
    int count = 0;
    bool m_WorldSpaceBillboards = false;
};

// Writes the group's 21 x count vertices; `linear` converts the colours to the linear space.
void FillHaloGroup(const HaloGroup& group, HaloVertex* out, bool linear);

class HaloManager
{
public:
    // Appends a default entry; its handle is the last entry's plus one (1 for an empty list).
    int32_t AddHalo(int32_t transformSystem = 1);
    // A handle no entry carries changes nothing.
    void UpdateHalo(int32_t handle, Transform* owner, uint32_t color, uint32_t layerMask, Light* light, float size);
    void RemoveHalo(int32_t handle);
    // Null when the handle is not listed.
    HaloEntry* GetHalo(int32_t handle);
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // Entries exist and the culling (when given) has no replacement shader.
    bool HasHalosToRender(const CullResults* results) const;
    // The current camera's visible halos in one draw.
    void RenderHalos(const CullResults* results, const Matrix4x4f& worldToCamera);
    // Forgets the material (it is owned by the object registry).
    void ForgetMaterial() { m_Material = nullptr; }
    // The owner moves to the new transform when a light's transform is replaced.
    void OnTransformsReplaced(const TransformAccess* changes, uint32_t count);

private:
    std::vector<HaloEntry> m_Halos;
    Material* m_Material = nullptr;
};

HaloManager& GetHaloManager();
// The two hierarchy-change systems that tell the halos about replaced transforms (kept while the
// rendering module runs); -1 while not registered.
void CreateHaloManager();
void DestroyHaloManager();
int32_t GetHaloHierarchySystem(int index);
