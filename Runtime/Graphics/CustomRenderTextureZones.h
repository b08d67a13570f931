#pragma once
// The per-texture preparation of custom render texture updates: the update-zone lists handed to the
// update shader (centres, sizes and rotations, source zone per copy), the grouping of zone copies
// into draw batches, the wrapped copies of zones that cross the texture's border, and the
// dependency sets that order textures reading each other. The manager runs it once per frame.

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct CustomRenderTextureUpdateZone
{
    Vector3f center{0.5f, 0.5f, 0.5f};
    Vector3f size{1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
    int32_t passIndex = -1; // -1: the texture's shader pass
    bool swap = false;      // never joins the previous batch
};

struct CustomRenderTextureBatch
{
    int32_t pass = -1;
    int32_t zoneCount = 0;
    bool swap = false;
};

class CustomRenderTextureZones
{
public:
    static constexpr int32_t kMaxZonesPerBatch = 16;
    enum Space : int32_t
    {
        kSpaceNormalized = 0,
        kSpacePixel = 1,
    };

    // The texture's settings the lists depend on.
    int32_t width = 256, height = 256, volumeDepth = 1;
    int32_t shaderPass = 0;
    int32_t updateZoneSpace = kSpaceNormalized;
    bool wrapUpdateZones = false;
    std::vector<CustomRenderTextureUpdateZone> updateZones;
    bool zonesDirty = true;

    // Rebuilt from the zones.
    std::vector<Vector4f> centers;
    std::vector<Vector4f> sizesAndRotations;
    std::vector<uint32_t> primitiveIDs;
    std::vector<CustomRenderTextureBatch> batches;

    void SetUpdateZones(const std::vector<CustomRenderTextureUpdateZone>& zones);
    // Rebuilds when dirty; clears the flag.
    void RefreshIfDirty();
    void Rebuild();

private:
    void AddZoneCopy(const Vector3f& center, const CustomRenderTextureUpdateZone& zone, uint32_t zoneIndex);
    void AddWrappedCopies(const CustomRenderTextureUpdateZone& zone, uint32_t zoneIndex);
};

// The dependency sets of textures that read each other's output: `dependencies` of a texture are the
// textures it reads; `dependents` the textures that read it.
struct CustomRenderTextureDependencyNode
{
    int32_t instanceID = 0;
    std::set<int32_t> dependencies;
    std::set<int32_t> dependents;
};

class CustomRenderTextureDependencyGraph
{
public:
    CustomRenderTextureDependencyNode& Node(int32_t instanceID);
    // Empties the texture's dependencies (and its entry in the dependents of each), then records
    // what it reads now (its own ID is ignored).
    void SetDependencies(int32_t instanceID, const std::vector<int32_t>& reads);
    // Every texture the texture depends on, directly or through others, without itself; cycles end.
    std::set<int32_t> GetDependencies(int32_t instanceID) const;
    void Remove(int32_t instanceID);

private:
    std::vector<CustomRenderTextureDependencyNode> m_Nodes;
    const CustomRenderTextureDependencyNode* Find(int32_t instanceID) const;
};
