// Sprite render data: construction, the quad, texture coordinates with placement rotation, device
// buffers, legacy stored forms, and the drawing helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/tests/SpriteTestDevice.h"
#include "Runtime/Math/ColorUtility.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

namespace
{
template<class T>
T* MakeRD()
{
    T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    return t;
}

Vector3f PositionAt(const MeshGeometry& g, uint32_t i)
{
    Vector3f p;
    std::memcpy(&p, g.vertexData.GetChannelDataPtr(kShaderChannelVertex) + i * g.vertexData.GetChannelStride(kShaderChannelVertex), sizeof(p));
    return p;
}

std::vector<uint16_t> IndicesOf(const MeshGeometry& g)
{
    std::vector<uint16_t> out(g.indexBuffer.size() / 2);
    std::memcpy(out.data(), g.indexBuffer.data(), out.size() * 2);
    return out;
}

std::vector<uint8_t> WriteBytes(Object& o)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(o, data, 0);
    return std::vector<uint8_t>(data.begin(), data.end());
}

Texture2D* MakeTexture(int w, int h)
{
    Texture2D* t = MakeRD<Texture2D>();
    EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32));
    return t;
}
} // namespace

TEST(SpriteRenderData, FreshDataAndQuadMesh)
{
    SpriteRenderData rd;
    EXPECT_EQ(rd.atlasRectOffset.x, -1.0f);
    EXPECT_EQ(rd.atlasRectOffset.y, -1.0f);
    EXPECT_EQ(rd.uvTransform.x, 1.0f);
    EXPECT_EQ(rd.uvTransform.z, 1.0f);
    EXPECT_EQ(rd.downscaleMultiplier, 1.0f);
    EXPECT_TRUE(rd.uvDirty && rd.buffersDirty);
    EXPECT_EQ(rd.GetGeometry().GetRefCount(), 1);
    EXPECT_EQ(rd.GetDeviceBuffers().GetRefCount(), 1);
    EXPECT_EQ(rd.GetGeometry().subMeshes.size(), 0u);

    rd.uvDirty = rd.buffersDirty = false;
    rd.GenerateQuadMesh(SpriteRect{10, 20, 100, 50}, Vector2f(0, 0), 100.0f);
    const MeshGeometry& g = rd.GetGeometry();
    const float expected[4][2] = {{-0.5f, 0.25f}, {0.5f, 0.25f}, {-0.5f, -0.25f}, {0.5f, -0.25f}};
    ASSERT_EQ(g.vertexData.GetVertexCount(), 4u);
    EXPECT_EQ(g.vertexData.GetChannelMask(), 0x11u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(PositionAt(g, i).x, expected[i][0]);
        EXPECT_EQ(PositionAt(g, i).y, expected[i][1]);
    }
    EXPECT_EQ(IndicesOf(g), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(g.subMeshes.size(), 1u);
    EXPECT_EQ(g.subMeshes[0].indexCount, 6u);
    EXPECT_EQ(g.subMeshes[0].vertexCount, 4u);
    EXPECT_EQ(rd.uvTransform.x, 100.0f);
    EXPECT_EQ(rd.uvTransform.y, 60.0f);
    EXPECT_EQ(rd.uvTransform.w, 45.0f);
    EXPECT_TRUE(rd.uvDirty && rd.buffersDirty);

    // A node's reference keeps the old block: the next change writes a copy.
    MeshGeometry& held = rd.AcquireGeometry();
    rd.GenerateQuadMesh(SpriteRect{0, 0, 10, 10}, Vector2f(0, 0), 10.0f);
    EXPECT_NE(&held, &rd.GetGeometry());
    EXPECT_EQ(PositionAt(held, 0).x, -0.5f);
    EXPECT_EQ(held.GetRefCount(), 1);
    held.Release();
}

TEST(SpriteRenderData, RegenerateUVsRotationAndFinalBit)
{
    Texture2D* texture = MakeTexture(100, 100);
    SpriteRenderData rd;
    rd.texture = texture;
    rd.GenerateQuadMesh(SpriteRect{0, 0, 100, 100}, Vector2f(0, 0), 100.0f);
    rd.textureRect = SpriteRect{0, 0, 100, 100};
    rd.RegenerateUVs(false, Vector2f(0.5f, 0.5f), SpriteRect{0, 0, 100, 100});
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    rd.GetUVs(uvs);
    EXPECT_FLOAT_EQ(uvs[0].x, 0.0f);
    EXPECT_FLOAT_EQ(uvs[0].y, 1.0f);
    EXPECT_FLOAT_EQ(uvs[3].x, 1.0f);
    EXPECT_FALSE(rd.uvDirty);
    EXPECT_TRUE(rd.buffersDirty);

    // Rotation 1 mirrors u over the texture rectangle; rotation 5 writes nothing.
    rd.settingsRaw = 1u << SpriteRenderData::kSettingsRotationShift;
    rd.RegenerateUVs(true, Vector2f(0.5f, 0.5f), SpriteRect{0, 0, 100, 100});
    rd.GetUVs(uvs);
    EXPECT_FLOAT_EQ(uvs[0].x, 1.0f);
    rd.settingsRaw = 5u << SpriteRenderData::kSettingsRotationShift;
    rd.RegenerateUVs(true, Vector2f(0.5f, 0.5f), SpriteRect{0, 0, 100, 100});
    dynamic_array<Vector2f> same(kMemTempAlloc);
    rd.GetUVs(same);
    EXPECT_EQ(std::memcmp(uvs.data(), same.data(), uvs.size() * sizeof(Vector2f)), 0);

    // Final texture coordinates: a regeneration that is not forced is skipped, a forced one clears
    // the bit.
    rd.settingsRaw = SpriteRenderData::kSettingsUVsFinal;
    rd.uvDirty = true;
    rd.RegenerateUVs(false, Vector2f(0.5f, 0.5f), SpriteRect{0, 0, 100, 100});
    EXPECT_TRUE(rd.uvDirty);
    EXPECT_NE(rd.settingsRaw & SpriteRenderData::kSettingsUVsFinal, 0u);
    rd.RegenerateUVs(true, Vector2f(0.5f, 0.5f), SpriteRect{0, 0, 100, 100});
    EXPECT_EQ(rd.settingsRaw & SpriteRenderData::kSettingsUVsFinal, 0u);
    EXPECT_FALSE(rd.uvDirty);

    // Without a texture nothing changes.
    SpriteRenderData bare;
    bare.RegenerateUVs(true, Vector2f(0, 0), SpriteRect{});
    EXPECT_TRUE(bare.uvDirty);
    DeleteObject(texture);
}

TEST(SpriteRenderData, DeviceBuffersAndDetachedBlocks)
{
    ScopedSpriteDevice device;
    {
        SpriteRenderData empty;
        empty.UpdateDeviceBuffers();
        EXPECT_EQ(device->buffersCreated, 0);
        EXPECT_FALSE(empty.buffersDirty);
    }
    SpriteRenderData rd;
    rd.GenerateQuadMesh(SpriteRect{0, 0, 10, 10}, Vector2f(0, 0), 10.0f);
    rd.UpdateDeviceBuffers();
    EXPECT_EQ(device->buffersCreated, 2);
    EXPECT_EQ(device->names, (std::vector<std::string>{"Sprite-Mesh-VB", "Sprite-Mesh-IB"}));
    MeshDeviceBuffers& b = rd.GetDeviceBuffers();
    ASSERT_NE(b.indexBuffer, nullptr);
    EXPECT_EQ(b.indexBuffer->size, 12u);
    EXPECT_EQ(b.streams[0].stride, 20u);
    EXPECT_NE(b.vertexFormat, nullptr);
    rd.UpdateDeviceBuffers();
    EXPECT_EQ(device->buffersCreated, 2);

    // A node still holds the block: invalidation leaves its buffers to it, and its release
    // deletes them.
    MeshDeviceBuffers& held = rd.AcquireDeviceBuffers();
    rd.InvalidateDeviceBuffers();
    EXPECT_NE(&held, &rd.GetDeviceBuffers());
    EXPECT_EQ(device->buffersDeleted, 0);
    EXPECT_NE(held.indexBuffer, nullptr);
    held.Release();
    EXPECT_EQ(device->buffersDeleted, 2);
    rd.UpdateDeviceBuffers();
    EXPECT_EQ(device->buffersCreated, 4);
}

namespace
{
struct StoredVertexV1
{
    Vector3f pos{0, 0, 0};
    Vector2f uv{0, 0};
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(pos, "pos");
        t.Transfer(uv, "uv");
    }
};

struct StoredRenderDataV1
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<StoredVertexV1> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    SpriteRect textureRect{1, 2, 3, 4};
    uint32_t settingsRaw = 0x10005;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(texture, "texture");
        t.Transfer(alphaTexture, "alphaTexture");
        t.Transfer(vertices, "vertices");
        t.Transfer(indices, "indices");
        t.Transfer(textureRect, "textureRect");
        t.Transfer(settingsRaw, "settingsRaw");
    }
};

struct StoredRenderDataV2
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<SubMesh> subMeshes{kMemTempAlloc};
    dynamic_array<uint8_t> indexBuffer{kMemTempAlloc};
    VertexData vertexData;
    dynamic_array<Matrix4x4f> bindpose{kMemTempAlloc};
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(texture, "texture");
        t.Transfer(alphaTexture, "alphaTexture");
        t.Transfer(subMeshes, "m_SubMeshes");
        t.Transfer(indexBuffer, "m_IndexBuffer");
        t.Transfer(vertexData, "m_VertexData");
        t.Transfer(bindpose, "m_Bindpose");
    }
};

template<class RD>
struct StoredSprite
{
    core::string m_Name;
    RD m_RD;
    static const char* GetTypeString() { return "Sprite"; }
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(m_Name, "m_Name");
        t.Transfer(m_RD, "m_RD");
    }
};
} // namespace

TEST(SpriteRenderData, StoredFormRoundTripAndLegacyReads)
{
    Texture2D* texture = MakeTexture(8, 8);
    Sprite* s = MakeRD<Sprite>();
    s->Initialize(texture, SpriteRect{0, 0, 8, 8}, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(1, 1, 1, 1), false, 8.0f, -1.0f, nullptr, true);
    s->GetRenderData().settingsRaw |= 0xABC00000u; // bits without a meaning travel unchanged
    ASSERT_TRUE(s->PrepareRenderData(false));
    const std::vector<uint8_t> first = WriteBytes(*s);
    Sprite* copy = MakeRD<Sprite>();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(first.data(), first.data() + first.size());
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, 0));
    EXPECT_EQ(first, WriteBytes(*copy));
    EXPECT_EQ(copy->GetRenderData().GetVertexCount(), 4u);
    EXPECT_EQ(copy->GetRenderData().GetGeometry().subMeshes.size(), 1u);

    // Version 1: "vertices" and "indices" become one submesh over all indices.
    StoredSprite<StoredRenderDataV1> v1;
    for (int i = 0; i < 3; ++i)
    {
        StoredVertexV1 v;
        v.pos = Vector3f(float(i), 2.0f * i, 0);
        v.uv = Vector2f(0.5f * i, 0.25f);
        v1.m_RD.vertices.push_back(v);
    }
    v1.m_RD.indices.push_back(2);
    v1.m_RD.indices.push_back(1);
    v1.m_RD.indices.push_back(0);
    Sprite* old = MakeRD<Sprite>();
    ASSERT_TRUE(ConvertInto(*old, v1));
    const SpriteRenderData& rd = old->GetRenderData();
    const MeshGeometry& g = rd.GetGeometry();
    ASSERT_EQ(g.vertexData.GetVertexCount(), 3u);
    EXPECT_EQ(g.vertexData.GetChannelMask(), 0x11u);
    EXPECT_EQ(PositionAt(g, 2).y, 4.0f);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    rd.GetUVs(uvs);
    EXPECT_EQ(uvs[1].x, 0.5f);
    EXPECT_EQ(IndicesOf(g), (std::vector<uint16_t>{2, 1, 0}));
    ASSERT_EQ(g.subMeshes.size(), 1u);
    EXPECT_EQ(g.subMeshes[0].indexCount, 3u);
    EXPECT_EQ(g.subMeshes[0].vertexCount, 3u);
    EXPECT_EQ(rd.textureRect.height, 4.0f);
    EXPECT_EQ(rd.settingsRaw, 0x10005u);

    // Version 2 without a stored skin: the blend channels go.
    StoredSprite<StoredRenderDataV2> v2;
    v2.m_RD.vertexData.Resize(2, 0x3011u, 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    Sprite* skinned = MakeRD<Sprite>();
    ASSERT_TRUE(ConvertInto(*skinned, v2));
    EXPECT_EQ(skinned->GetRenderData().GetGeometry().vertexData.GetChannelMask(), 0x11u);
    EXPECT_EQ(skinned->GetRenderData().GetVertexCount(), 2u);

    DeleteObject(s);
    DeleteObject(copy);
    DeleteObject(old);
    DeleteObject(skinned);
    DeleteObject(texture);
}

TEST(SpriteRenderData, LegacySkinGoesToItsOwnStream)
{
    SpriteRenderData rd;
    rd.GenerateQuadMesh(SpriteRect{0, 0, 4, 4}, Vector2f(0, 0), 1.0f);
    BoneWeights4 w[2];
    w[1].weight[0] = 0.75f;
    w[1].boneIndex[2] = 9;
    rd.buffersDirty = false;
    rd.ApplyLegacySkin(w, 2);
    EXPECT_TRUE(rd.buffersDirty);
    const VertexData& v = rd.GetGeometry().vertexData;
    EXPECT_EQ(v.GetChannelMask(), 0x3011u);
    EXPECT_EQ(v.GetVertexCount(), 4u);
    const int stream = v.GetChannel(kShaderChannelBlendWeights).stream;
    // Positions in stream 0, the texture coordinates in stream 1, the skin after them.
    EXPECT_EQ(stream, 2);
    EXPECT_EQ(v.GetChannel(kShaderChannelTexCoord0).stream, 1);
    BoneWeights4 back;
    std::memcpy(&back, v.GetDataPtr() + v.GetStream(stream).offset + sizeof(BoneWeights4), sizeof(back));
    EXPECT_EQ(back.weight[0], 0.75f);
    EXPECT_EQ(back.boneIndex[2], 9);
    rd.ApplyLegacySkin(nullptr, 0);
    EXPECT_EQ(rd.GetGeometry().vertexData.GetChannelMask(), 0x11u);
}

TEST(SpriteDrawingHelpers, UVMirroringColoursAndStencilTable)
{
    // Texture 100 wide; the texture rectangle spans u 0.25 .. 0.5: rotation 1 turns 0.3 into 0.45.
    Texture2D* texture = MakeTexture(100, 100);
    const float pos[2] = {30.0f, 0.0f};
    float uv[2] = {-1, -1};
    GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uv), 8, reinterpret_cast<uint8_t*>(uv) + 8, reinterpret_cast<const uint8_t*>(pos), 8, *texture,
                      Vector2f(0, 0), SpriteRect{0, 0, 25, 10}, Vector4f(1, 0, 1, 0), SpriteRect{25, 0, 25, 10}, 1.0f, Vector2f(25, 0), 1);
    EXPECT_FLOAT_EQ(uv[0], 0.45f);
    uv[0] = -1;
    GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uv), 8, reinterpret_cast<uint8_t*>(uv) + 8, reinterpret_cast<const uint8_t*>(pos), 8, *texture,
                      Vector2f(0, 0), SpriteRect{0, 0, 25, 10}, Vector4f(1, 0, 1, 0), SpriteRect{25, 0, 25, 10}, 1.0f, Vector2f(25, 0), 4);
    EXPECT_EQ(uv[0], -1.0f);
    DeleteObject(texture);

    EXPECT_EQ(SpriteGammaToLinear(0.04045f), 0.04045f / 12.92f);
    EXPECT_EQ(SpriteGammaToLinear(1.0f), 1.0f);
    EXPECT_EQ(SpriteGammaToLinear(2.0f), std::pow(2.0f, 2.2f));
    EXPECT_FLOAT_EQ(SpriteGammaToLinear(0.5f), std::pow((0.5f + 0.055f) / 1.055f, 2.4f));

    struct Row
    {
        int interaction;
        bool made;
        uint8_t enable, writeMask, compare;
    };
    const Row rows[] = {{0, true, 0, 0xFF, 8}, {1, true, 1, 0, 4}, {2, true, 1, 0, 5}, {3, false, 0, 0, 0}, {-1, false, 0, 0, 0}};
    ScopedSpriteDevice device;
    for (const Row& r : rows)
    {
        const DeviceStencilState* s = CreateMaskInteractionStencilState(*device.device, r.interaction);
        ASSERT_EQ(s != nullptr, r.made) << r.interaction;
        if (!r.made)
            continue;
        EXPECT_EQ(s->sourceState.stencilEnable, r.enable);
        EXPECT_EQ(s->sourceState.readMask, 0xFF);
        EXPECT_EQ(s->sourceState.writeMask, r.writeMask);
        EXPECT_EQ(s->sourceState.stencilFuncFront, r.compare);
        EXPECT_EQ(s->sourceState.stencilFuncBack, r.compare);
        EXPECT_EQ(s->sourceState.stencilPassOpFront, 0);
        SetMaskInteractionStencilState(*device.device, s);
        EXPECT_EQ(device->stencilRefs.back(), 1);
    }
}
