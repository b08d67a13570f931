#pragma once
// The drawable half of a sprite: the sampled texture (and optional alpha texture), where the sprite
// lies in it, how positions map to texture coordinates, and the sprite's mesh. The mesh sits in the
// same reference-counted MeshGeometry block a Mesh uses, and the device buffers built from it in a
// MeshDeviceBuffers block: render nodes hold counted references to both, so a sprite may be
// regenerated while nodes built from its previous state are still drawn. Every change of the
// geometry unshares the block first.

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshTransfer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferFlags.h"

// A rectangle in texture pixels (stored as "Rectf").
struct SpriteRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// One vertex of the oldest stored form: a position and, in its first version, a texture coordinate.
struct SpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    Vector2f uv{0.0f, 0.0f};

    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if constexpr (TransferFunction::kIsConvertingRead)
            if (transfer.IsVersionAtMost(1))
                transfer.Transfer(uv, "uv");
    }
};

class SpriteRenderData
{
public:
    enum Settings : uint32_t
    {
        kSettingsPacked = 1u << 0,
        kSettingsPackingMode = 1u << 1,
        kSettingsRotationShift = 2,
        kSettingsRotationMask = 0xFu << 2,
        kSettingsTightMesh = 1u << 6,
        kSettingsUVsFinal = 1u << 7,
        kSettingsKeepWithoutTexture = 1u << 8,
    };

    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    SpriteRect textureRect;
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
    bool uvDirty = true;
    bool buffersDirty = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }

    // ---- geometry sharing ----
    // The geometry with one more reference; the caller releases it.
    MeshGeometry& AcquireGeometry() const;
    // Unshares first, then acquires.
    MeshGeometry& AcquireGeometryForWrite();
    void UnshareGeometry();
    // A block other holders still use is left to them; the render data takes a fresh one.
    void UnshareDeviceBuffers();
    const MeshGeometry& GetGeometry() const { return *m_Geometry; }
    MeshDeviceBuffers& GetDeviceBuffers() const { return *m_DeviceBuffers; }
    // The device-buffer block with one more reference; the caller releases it.
    MeshDeviceBuffers& AcquireDeviceBuffers() const;

    // ---- rebuilding ----
    void InvalidateDeviceBuffers();
    // Rebuilds the device buffers from the geometry when they are dirty.
    void UpdateDeviceBuffers();
    // Texture coordinates from the positions (pivot normalised, spriteRect in pixels, both the
    // owning sprite's). Stops without touching the flags when the texture does not resolve.
    void RegenerateUVs(bool force, const Vector2f& pivot, const SpriteRect& spriteRect);
    // The four-vertex rectangle around the pivot (rect in pixels, pivotOffset from its centre).
    void GenerateQuadMesh(const SpriteRect& rect, const Vector2f& pivotOffset, float pixelsPerUnit);
    // The tight mesh around the opaque pixels of the texture inside rect (or around customOutline,
    // paths in pixels from the rectangle's centre); the quad when nothing is traced. outBounds
    // receives the traced rectangle relative to rect (x, y, width, height).
    void GenerateOutlineMesh(const SpriteRect& rect, const Vector2f& pivotOffset, int32_t extrude, float outBounds[4],
                             const std::vector<std::vector<Vector2f> >* customOutline, float pixelsPerUnit, float detail);
    // Moves skin data of the old stored form into blend-weight and blend-index channels; count <= 0
    // removes them.
    void ApplyLegacySkin(const BoneWeights4* entries, int count);

    bool HasMesh() const { return m_Geometry->vertexData.GetVertexCount() != 0; }
    uint32_t GetVertexCount() const { return m_Geometry->vertexData.GetVertexCount(); }
    uint32_t GetIndexCount() const
    {
        return static_cast<uint32_t>(m_Geometry->indexBuffer.size() / GetIndexFormatSize(m_Geometry->indexFormat));
    }
    int GetPlacementRotation() const { return static_cast<int>((settingsRaw & kSettingsRotationMask) >> kSettingsRotationShift); }
    // Positions (x, y) of every vertex and the 16-bit indices, for the legacy script accessors.
    void GetPositions(dynamic_array<Vector2f>& out) const;
    void GetUVs(dynamic_array<Vector2f>& out) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Replaces the geometry by the old stored form's vertices and indices.
    void SetLegacyVertices(const dynamic_array<SpriteVertex>& vertices, const dynamic_array<uint16_t>& indices);

    MeshGeometry* m_Geometry;
    MeshDeviceBuffers* m_DeviceBuffers;
};

// Gives sprite geometry exactly the position and first texture-coordinate channels, or 2 bytes
// per index.
void ResizeSpriteVertices(MeshGeometry& geometry, uint32_t vertexCount);
void ResizeSpriteIndices(MeshGeometry& geometry, uint32_t indexCount);

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    UnshareGeometry();
    MeshGeometry& g = *m_Geometry;
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        transfer.Transfer(g.subMeshes, "m_SubMeshes", kHideInEditorFlag);
        const bool hasSubMeshes = transfer.LastFieldFound();
        if (!transfer.IsVersionAtMost(1) || hasSubMeshes)
        {
            transfer.Transfer(g.indexBuffer, "m_IndexBuffer", kHideInEditorFlag);
            if (transfer.ConvertEndianess())
                for (size_t i = 0; i + 1 < g.indexBuffer.size(); i += 2)
                    std::swap(g.indexBuffer[i], g.indexBuffer[i + 1]);
            transfer.Transfer(g.vertexData, "m_VertexData", kHideInEditorFlag);
            if (transfer.ConvertEndianess())
                g.vertexData.SwapEndianness();
            transfer.Transfer(g.bindPoses, "m_Bindpose", kHideInEditorFlag);
            if (transfer.IsVersionAtMost(2))
            {
                dynamic_array<BoneWeights4> skin(kMemTempAlloc);
                transfer.Transfer(skin, "m_SourceSkin", kHideInEditorFlag);
                ApplyLegacySkin(skin.data(), static_cast<int>(skin.size()));
            }
        }
        else
        {
            dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
            dynamic_array<uint16_t> indices(kMemTempAlloc);
            transfer.Transfer(vertices, "vertices");
            transfer.Transfer(indices, "indices");
            if (!vertices.empty() && !indices.empty())
                SetLegacyVertices(vertices, indices);
        }
    }
    else
    {
        transfer.Transfer(g.subMeshes, "m_SubMeshes", kHideInEditorFlag);
        transfer.Align();
        transfer.Transfer(g.indexBuffer, "m_IndexBuffer", kHideInEditorFlag);
        transfer.Align();
        transfer.Transfer(g.vertexData, "m_VertexData", kHideInEditorFlag);
        transfer.Transfer(g.bindPoses, "m_Bindpose", kHideInEditorFlag);
        transfer.Align();
        transfer.Align();
    }
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    if constexpr (TransferFunction::kIsReading)
    {
        // Stored index bytes and ranges are outside input: a submesh or index past the data would
        // make the draw read outside the buffers. Such geometry is dropped (the sprite then does not
        // draw, as with an incomplete mesh).
        bool valid = g.indexFormat == kIndexFormat16 || g.indexFormat == kIndexFormat32;
        const uint32_t size = GetIndexFormatSize(g.indexFormat);
        const uint64_t indexCount = g.indexBuffer.size() / size;
        for (const SubMesh& s : g.subMeshes)
            valid &= (uint64_t(s.firstByte) + uint64_t(s.indexCount) * size) <= g.indexBuffer.size();
        const uint32_t vertices = g.vertexData.GetVertexCount();
        for (uint64_t i = 0; valid && i < indexCount; ++i)
        {
            uint32_t v = 0;
            std::memcpy(&v, g.indexBuffer.data() + i * size, size);
            valid = v < vertices;
        }
        if (!valid)
        {
            g.indexBuffer.clear();
            g.subMeshes.clear();
        }
        uvDirty = true;
        buffersDirty = true;
    }
}
