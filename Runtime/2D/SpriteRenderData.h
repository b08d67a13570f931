#pragma once
// The drawable half of a sprite: the sampled texture (and optional alpha texture), where the sprite
// lies in it, how positions map to texture coordinates, and the sprite's mesh. This build holds the
// mesh as plain arrays (positions, texture coordinates, 16-bit indices) generated as the
// full-rectangle quad; the shared mesh blocks and device buffers of the renderers are not here.

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/SerializationTypes.h"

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

class SpriteRenderData
{
public:
    enum Settings : uint32_t
    {
        kSettingsPacked = 1u << 0,
        kSettingsPackingMode = 1u << 1,
        kSettingsTightMesh = 1u << 6,
        kSettingsUVsFinal = 1u << 7,
        kSettingsKeepWithoutTexture = 1u << 8,
    };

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

    // The mesh: positions in units, texture coordinates, 16-bit indices.
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    dynamic_array<uint8_t> indexBuffer{kMemDynamicArray};
    dynamic_array<Matrix4x4f> bindPoses{kMemDynamicArray};

    static const char* GetTypeString() { return "SpriteRenderData"; }

    // The four-vertex rectangle around the pivot (rect in pixels, pivotOffset from its centre).
    void GenerateQuadMesh(const SpriteRect& rect, const Vector2f& pivotOffset, float pixelsPerUnit);
    // Texture coordinates from the positions: position x uvTransform scale + offset, in pixels of the
    // texture, times the texel size and the downscale multiplier.
    void RegenerateUVs(bool force);
    bool HasMesh() const { return !positions.empty(); }
    void ReleaseMesh();
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(indexBuffer.size() / 2); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(indexBuffer, "m_IndexBuffer", 1);
        transfer.Align();
        transfer.Transfer(bindPoses, "m_Bindpose", 1);
        transfer.Align();
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    }
};
