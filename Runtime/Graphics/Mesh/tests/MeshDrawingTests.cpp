// Drawing support: vertex formats and declarations, mesh upload and draw buffers, transient
// geometry with the DynamicVBO, and the vertex kernels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/GfxDevice/GfxDeviceDynamicGeometry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Mesh/VertexKernels.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "tests/support/TestStartup.h"

namespace
{
Mesh* MakeDrawingMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

VertexChannelsInfo ChannelsOf(uint32_t mask)
{
    VertexChannelsInfo c;
    MakeInterleavedChannels(c.channels, mask, 0);
    return c;
}
} // namespace

TEST(MeshVertexFormat, OneFormatPerLayoutAndSlots)
{
    const VertexChannelsInfo a = ChannelsOf(0x11);
    VertexChannelsInfo b = a;
    EXPECT_EQ(GetMeshVertexFormat(a), GetMeshVertexFormat(b));
    b.channels[4].dimension = 3;
    EXPECT_NE(GetMeshVertexFormat(a), GetMeshVertexFormat(b));

    // Vertex + uv asked for vertex, normal and uv2: slot 3, uv2 reads uv, the normal the default stream.
    MeshVertexFormat* f = GetMeshVertexFormat(a);
    const uint32_t request = 1u | 2u | (1u << kShaderChannelTexCoord1);
    EXPECT_EQ(3, MeshVertexFormat::GetDeclarationSlot(request, f->GetChannelMask()));
    const VertexChannelsInfo built = f->BuildChannels(request, nullptr);
    EXPECT_EQ(0, std::memcmp(&built.channels[kShaderChannelTexCoord1], &a.channels[kShaderChannelTexCoord0], 4));
    EXPECT_EQ(1, built.channels[kShaderChannelNormal].stream);
    EXPECT_EQ(0, built.channels[kShaderChannelNormal].offset);
    EXPECT_EQ(kVertexFormatColor, built.channels[kShaderChannelNormal].format);

    // Vertex only asked for uv: the default stream at offset 12.
    MeshVertexFormat* v = GetMeshVertexFormat(ChannelsOf(1));
    EXPECT_EQ(12, v->BuildChannels(0x11, nullptr).channels[kShaderChannelTexCoord0].offset);
    EXPECT_GE(MeshVertexFormat::GetDeclarationSlot(0x1u | (1u << kShaderChannelBlendIndices), 1u), 8);
    EXPECT_LT(MeshVertexFormat::GetDeclarationSlot(0x11u, 1u), 8);

    // An additional format whose stream would be 4 loses its channel.
    VertexChannelsInfo base;
    base.channels[0] = {0, 0, kVertexFormatFloat, 3};
    base.channels[1] = {1, 0, kVertexFormatFloat, 3};
    base.channels[3] = {2, 0, kVertexFormatColor, 4};
    VertexChannelsInfo extra;
    extra.channels[kShaderChannelTexCoord1] = {1, 0, kVertexFormatFloat, 2};
    MeshVertexFormat* withExtra = GetMeshVertexFormat(extra);
    const VertexChannelsInfo combined = GetMeshVertexFormat(base)->BuildChannels(0xB | (1u << kShaderChannelTexCoord1), withExtra);
    EXPECT_NE(4, combined.channels[kShaderChannelTexCoord1].stream);
    EXPECT_NE(kVertexFormatFloat, combined.channels[kShaderChannelTexCoord1].format);
}

TEST(MeshVertexFormat, StaticFormatsAndDefaultStreams)
{
    StaticVertexFormat::InitializeAll();
    MeshVertexFormat* f = GetStaticVertexFormat(kStaticFormat19).GetFormat();
    ASSERT_NE(nullptr, f);
    const VertexChannelsInfo& c = f->GetChannels();
    EXPECT_EQ(0, c.channels[0].offset);
    EXPECT_EQ(12, c.channels[kShaderChannelColor].offset);
    EXPECT_EQ(16, c.channels[kShaderChannelTexCoord0].offset);
    EXPECT_EQ(24u, GetChannelSize(c.channels[0]) + GetChannelSize(c.channels[3]) + GetChannelSize(c.channels[4]));
    StaticVertexFormat::CleanupAll();
    EXPECT_EQ(nullptr, GetStaticVertexFormat(kStaticFormat19).GetFormat());

    struct Case
    {
        uint32_t requested, available;
        bool needed;
    } cases[] = {{0x11, 0x11, false}, {0x13, 0x11, true}, {0x21, 0x11, false}, {0x11, 0x21, true}, {0x41, 0x21, false}, {0x11, 0x01, true}};
    for (const Case& k : cases)
        EXPECT_EQ(k.needed, NeedsDefaultVertexStream(k.requested, k.available)) << k.requested << " " << k.available;

    ChannelInfo out[kVertexChannelCount];
    const VertexChannelsInfo source = ChannelsOf(0x11);
    FillMissingChannels(out, source.channels, 0x1F, 1, true);
    EXPECT_EQ(kVertexFormatFloat, out[kShaderChannelNormal].format);
    EXPECT_EQ(3, out[kShaderChannelNormal].dimension);
    EXPECT_EQ(12, out[kShaderChannelTangent].offset);
    EXPECT_EQ(1, out[kShaderChannelNormal].stream);
    EXPECT_EQ(2, out[kShaderChannelColor].stream);
    EXPECT_EQ(0x6u | 0x8u, GetMissingChannelDefaults(0x1F, 0x11) | 0x8u);
}

TEST(MeshDeviceData, QuadsUploadWithATriangulatedCopyAndDraw)
{
    ScopedRecordingDevice device;
    Mesh* mesh = MakeDrawingMesh();
    const Vector3f p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
    mesh->ResizeVertices(8, 1);
    mesh->SetChannelData(0, kVertexFormatFloat, 3, p, 8);
    const uint32_t tri[3] = {0, 1, 2};
    const uint32_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    mesh->SetSubMeshCount(2, false);
    mesh->SetIndices(0, tri, 3, kPrimitiveTriangles);
    mesh->SetIndices(1, quads, 8, kPrimitiveQuads);
    mesh->RecalculateBounds();
    ASSERT_TRUE(DrawMeshSubMesh(*device.device, *mesh, 1, 1u));
    const SubMesh& s = mesh->GetSubMesh(1);
    EXPECT_EQ(22u, s.triangulatedFirstByte); // after all 11 indices of the mesh
    EXPECT_EQ(12u, s.triangulatedIndexCount);
    ASSERT_EQ(1u, device->draws_.size());
    const RecordedDraw& d = device->draws_[0];
    EXPECT_EQ(kPrimitiveTriangles, d.range.topology);
    EXPECT_EQ(22u, d.range.firstIndexByte);
    EXPECT_EQ(12u, d.range.indexCount);
    const auto* indices = static_cast<RecordingBuffer*>(d.indexBuffer);
    ASSERT_EQ(46u, indices->bytes.size());
    uint16_t copy[6];
    std::memcpy(copy, indices->bytes.data() + 22, 12);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), std::vector<uint16_t>(copy, copy + 6));
    EXPECT_EQ(0, mesh->GetDirtyFlags() & (Mesh::kDirtyVertices | Mesh::kDirtyIndices));

    // Drawing again uploads nothing; an empty mesh has nothing to draw.
    const int created = device->buffersCreated;
    DrawMeshSubMesh(*device.device, *mesh, 1, 1u);
    EXPECT_EQ(created, device->buffersCreated);
    DeleteObject(mesh);
    Mesh* empty = MakeDrawingMesh();
    MeshDrawBuffers buffers;
    EXPECT_FALSE(GetMeshDrawBuffers(*empty, 1u, buffers));
    EXPECT_EQ(nullptr, buffers.declaration);
    DeleteObject(empty);
}

TEST(MeshDeviceData, AdditionalStreamsFollowTheStreamsTheWantedChannelsUse)
{
    ScopedRecordingDevice device;
    const auto zeroStride = GetGraphicsCaps().hasZeroStrideVertexStreams;
    GetGraphicsCaps().hasZeroStrideVertexStreams = 0;
    Mesh* mesh = MakeDrawingMesh();
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    mesh->ResizeVertices(3, 1u << kShaderChannelVertex);
    mesh->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, p, 3);
    Mesh* colors = MakeDrawingMesh();
    const uint8_t c[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    colors->ResizeVertices(3, 1u << kShaderChannelColor);
    colors->SetChannelData(kShaderChannelColor, kVertexFormatColor, 4, c, 3);

    const uint32_t position = 1u << kShaderChannelVertex, color = 1u << kShaderChannelColor, normal = 1u << kShaderChannelNormal;
    struct Case
    {
        const char* name;
        bool withColors;
        uint32_t wanted;
        uint32_t streamCount;
        int colorStream;  // -1: not in the declaration
        int defaultStream;  // -1: no default stream
    };
    const Case cases[] = {
        {"colours from the second mesh", true, position | color, 2, 1, -1},
        {"a normal found in neither mesh", true, position | color | normal, 3, 1, 2},
        {"colours wanted without a second mesh", false, position | color, 2, 1, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        MeshDrawBuffers buffers;
        ASSERT_TRUE(GetMeshDrawBuffers(*mesh, k.wanted, buffers, k.withColors ? colors : nullptr));
        EXPECT_EQ(k.streamCount, buffers.streamCount);
        EXPECT_EQ(mesh->GetDeviceBuffers().streams[0].buffer, buffers.streams[0].buffer);
        if (k.withColors)
            EXPECT_EQ(colors->GetDeviceBuffers().streams[0].buffer, buffers.streams[1].buffer);
        if (k.defaultStream >= 0)
            EXPECT_EQ(device->GetDefaultVertexBuffer(0, 3, nullptr), buffers.streams[k.defaultStream].buffer);
        const auto* declaration = static_cast<const RecordingDeclaration*>(buffers.declaration);
        ASSERT_NE(nullptr, declaration);
        EXPECT_EQ(k.colorStream, declaration->channels.channels[kShaderChannelColor].stream);
        if ((k.wanted & normal) != 0)
            EXPECT_EQ(k.defaultStream, declaration->channels.channels[kShaderChannelNormal].stream);

        // A render snapshot of the same meshes fills the same buffers.
        MeshRenderSnapshot snapshot(*mesh, k.withColors ? colors : nullptr);
        MeshDrawBuffers fromSnapshot;
        ASSERT_TRUE(snapshot.GetDrawBuffers(*device.device, k.wanted, fromSnapshot));
        EXPECT_EQ(buffers.streamCount, fromSnapshot.streamCount);
        EXPECT_EQ(buffers.declaration, fromSnapshot.declaration);
        for (uint32_t i = 0; i < buffers.streamCount; ++i)
            EXPECT_EQ(buffers.streams[i].buffer, fromSnapshot.streams[i].buffer);
    }
    DeleteObject(colors);
    DeleteObject(mesh);
    GetGraphicsCaps().hasZeroStrideVertexStreams = zeroStride;
}

TEST(MeshDeviceData, AbnormalBoundsClearTheMeshOnce)
{
    ScopedRecordingDevice device;
    Mesh* mesh = MakeDrawingMesh();
    mesh->SetName("broken");
    const Vector3f p[3] = {{0, 0, 0}, {NAN, 0, 0}, {1, 1, 0}};
    mesh->ResizeVertices(3, 1);
    mesh->SetChannelData(0, kVertexFormatFloat, 3, p, 3);
    mesh->SetBounds(AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1)));
    TestLog::Open();
    mesh->UploadDeviceData(false);
    EXPECT_EQ(1u, TestLog::Entries().size());
    EXPECT_NE(std::string::npos, TestLog::Messages()[0].find("Mesh 'broken': abnormal mesh bounds"));
    TestLog::Close();
    EXPECT_EQ(0u, mesh->GetVertexCount());
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), mesh->GetBounds());
    EXPECT_EQ(0, device->buffersCreated);
    DeleteObject(mesh);
}

TEST(MeshDeviceData, DeviceCleanupReleasesMeshBuffers)
{
    Mesh* mesh = MakeDrawingMesh();
    {
        ScopedRecordingDevice device;
        const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        mesh->ResizeVertices(3, 1);
        mesh->SetChannelData(0, kVertexFormatFloat, 3, p, 3);
        mesh->UploadDeviceData(false);
        EXPECT_NE(nullptr, mesh->GetDeviceBuffers().streams[0].buffer);
    }
    EXPECT_EQ(nullptr, mesh->GetDeviceBuffers().streams[0].buffer);
    EXPECT_TRUE(mesh->GetDirtyFlags() & Mesh::kDirtyVertices);
    DeleteObject(mesh);
}

TEST(TransientGeometry, PoolOffsetsInAppendMode)
{
    ScopedRecordingDevice device;
    ResetTransientReservationModeForTests(2);
    TransientBufferHandle a = GetTransientChunk(*device.device, kTransientVertices, 100, 24);
    EXPECT_EQ(0u, GetTransientChunkOffset(a));
    GetTransientChunk(*device.device, kTransientVertices, 100, 24);
    EXPECT_EQ(2400u, GetTransientChunkOffset(a));
    GetTransientChunk(*device.device, kTransientVertices, 100, 28);
    EXPECT_EQ(4816u, GetTransientChunkOffset(a));
    EXPECT_EQ(1u << 20, GetTransientPoolBuffer(kTransientVertices)->size);
    GetTransientChunk(*device.device, kTransientIndices, 5, 2);
    EXPECT_EQ(128u << 10, GetTransientPoolBuffer(kTransientIndices)->size);
    ResetTransientReservationModeForTests(1);
    GetTransientChunk(*device.device, kTransientVertices, 10, 24);
    EXPECT_EQ(0u, GetTransientChunkOffset(a));
    ResetTransientReservationModeForTests();
}

TEST(TransientGeometry, IndexPoolGrowsToTheRequest)
{
    ScopedRecordingDevice device;
    ResetTransientReservationModeForTests(2);
    GetTransientChunk(*device.device, kTransientIndices, 100 << 10, 2);
    EXPECT_EQ(200u << 10, GetTransientPoolBuffer(kTransientIndices)->size);
    ResetTransientReservationModeForTests();
}

namespace
{
// A general buffer pool that remembers what it was asked and hands back the last buffer returned.
struct TestBufferPool
{
    std::vector<std::pair<uint64_t, uint32_t>> acquired;
    std::vector<GfxBuffer*> free;
    int released = 0;
};
TestBufferPool* g_TestBufferPool = nullptr;

GfxBuffer* AcquireFromTestPool(uint64_t size, uint32_t target, uint32_t)
{
    g_TestBufferPool->acquired.emplace_back(size, target);
    if (!g_TestBufferPool->free.empty())
    {
        GfxBuffer* b = g_TestBufferPool->free.back();
        g_TestBufferPool->free.pop_back();
        return b;
    }
    GfxBufferDesc desc;
    desc.size = static_cast<uint32_t>(size);
    desc.target = target;
    return GetGfxDevice().CreateBuffer(desc);
}

void ReleaseToTestPool(GfxBuffer* buffer)
{
    ++g_TestBufferPool->released;
    g_TestBufferPool->free.push_back(buffer);
}
} // namespace

TEST(TransientGeometry, DedicatedBuffersComeFromTheGeneralPoolForOneFrame)
{
    ScopedRecordingDevice device;
    TestBufferPool pool;
    g_TestBufferPool = &pool;
    GeneralBufferPool& general = GetGeneralBufferPool();
    general.acquire = &AcquireFromTestPool;
    general.release = &ReleaseToTestPool;

    const TransientBufferHandle vertices = AllocateDedicatedTransientBuffer(*device.device, kTransientVertices, 1000);
    const TransientBufferHandle indices = AllocateDedicatedTransientBuffer(*device.device, kTransientIndices, 3000);
    ASSERT_NE(nullptr, vertices.buffer);
    EXPECT_EQ(1, vertices.dedicated);
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {{64u << 10, kTransientVertices}, {4u << 10, kTransientIndices}};
    EXPECT_EQ(expected, pool.acquired);
    EXPECT_EQ(0, pool.released);
    // The frame's buffers go back at its end, and the next frame reuses them.
    RecycleFrameTransientBuffers();
    EXPECT_EQ(2, pool.released);
    const TransientBufferHandle again = AllocateDedicatedTransientBuffer(*device.device, kTransientIndices, 3000);
    EXPECT_EQ(indices.buffer, again.buffer);
    RecycleFrameTransientBuffers();
    EXPECT_EQ(2, device->buffersCreated);

    general = GeneralBufferPool();
    g_TestBufferPool = nullptr;
}

TEST(DynamicVBO, IndexedChunkUsesTheBaseVertex)
{
    ScopedRecordingDevice device;
    ResetTransientReservationModeForTests(2);
    DynamicVBO vbo(*device.device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.BeginChunk(24, 100, 2, 3, 0, chunk));
    vbo.EndChunk(100, 3);
    ASSERT_TRUE(vbo.BeginChunk(24, 4, 2, 6, 0, chunk));
    ASSERT_NE(nullptr, chunk.vertices);
    ASSERT_NE(nullptr, chunk.indices);
    vbo.EndChunk(4, 6);
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(1u, device->draws_.size());
    EXPECT_EQ(100u, device->draws_[0].range.baseVertex);
    EXPECT_EQ(6u, device->draws_[0].range.indexCount);

    // Without indices the offset becomes the first vertex.
    ASSERT_TRUE(vbo.BeginChunk(24, 3, 0, 0, 0, chunk));
    vbo.EndChunk(3, 0);
    vbo.DrawChunk(nullptr);
    EXPECT_EQ(104u, device->draws_[1].range.firstVertex);
    EXPECT_EQ(nullptr, device->draws_[1].indexBuffer);
    ResetTransientReservationModeForTests();
}

TEST(DynamicVBO, EmulatedQuads)
{
    ScopedRecordingDevice device;
    ResetTransientReservationModeForTests(2);
    GetGraphicsCaps().hasNativeQuads = 0;
    DynamicVBO vbo(*device.device);
    DynamicVBOChunk chunk;
    EXPECT_FALSE(vbo.BeginChunk(12, 4, 4, 8, 2, chunk));
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(-1, vbo.GetPrimitiveType());

    ASSERT_TRUE(vbo.BeginChunk(12, 8, 2, 8, 2, chunk));
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memcpy(chunk.indices, quads, sizeof quads);
    vbo.EndChunk(8, 8);
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(1u, device->draws_.size());
    EXPECT_EQ(12u, device->draws_[0].range.indexCount);
    EXPECT_EQ(0, device->draws_[0].range.topology);

    device->draws_.clear();
    ASSERT_TRUE(vbo.BeginChunk(12, 40000, 2, 0, 2, chunk));
    vbo.EndChunk(40000, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(3u, device->draws_.size());
    EXPECT_EQ(16384u, device->draws_[0].range.vertexCount);
    EXPECT_EQ(16384u, device->draws_[1].range.vertexCount);
    EXPECT_EQ(7232u, device->draws_[2].range.vertexCount);
    EXPECT_EQ(device->draws_[0].range.baseVertex + 32768u, device->draws_[2].range.baseVertex);
    EXPECT_EQ(7232u / 4 * 6, device->draws_[2].range.indexCount);
    ResetTransientReservationModeForTests();
}

TEST(VertexKernels, KernelsMatchThePortableLoopsAndStopAtTheLastVertex)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    float matrix[16];
    for (float& m : matrix)
        m = value(random);
    for (uint32_t k = 0; k <= 5; ++k)
    {
        const uint32_t stride = 12 + 4 * k + 4;
        const uint32_t count = 37;
        std::vector<uint8_t> source(count * stride + 32);
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        const uint32_t out = 12 + 4 * k;
        std::vector<uint8_t> a(count * out + 16, 0xAB), b(count * out + 16, 0xAB);
        TransformVertices(a.data(), matrix, count, source.data(), stride, k ? source.data() + 12 : nullptr, stride, 4 * k, 0);
        TransformVerticesPortable(b.data(), matrix, count, source.data(), stride, k ? source.data() + 12 : nullptr, stride, 4 * k, 0);
        EXPECT_EQ(a, b) << k;
        for (size_t i = count * out; i < a.size(); ++i)
            EXPECT_EQ(0xAB, a[i]) << k;
    }
    EXPECT_EQ(kTransformPathKernel, ChooseTransformVerticesPath(24, nullptr, nullptr, 24, 8, 0));
}

TEST(VertexKernels, SpriteKernels)
{
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const float sprite[10] = {1, 2, 3, 0.25f, 0.5f, 4, 5, 6, 0.75f, 1};
    uint8_t out[2 * 52];
    const uint64_t color = uint64_t(0xAABBCCDDu) << 32;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(sprite);
    TransformVertices(out, identity, 2, src, 20, src + 12, 20, 8, color | 0x100 | 0x10 | 0x200);
    float x;
    std::memcpy(&x, out, 4);
    EXPECT_EQ(9.0f, x); // mirrored, then translated
    uint32_t c;
    std::memcpy(&c, out + 12, 4);
    EXPECT_EQ(0xAABBCCDDu, c);
    std::memcpy(&c, out + 24 + 12, 4);
    EXPECT_EQ(0xAABBCCDDu, c);

    identity[12] = 0;
    TransformVertices(out, identity, 1, src, 20, src + 12, 20, 8, color | 0x100 | 0x10 | 0x08 | 0x40);
    float n[3], t[4];
    std::memcpy(n, out + 12, 12);
    std::memcpy(t, out + 24, 16);
    EXPECT_EQ(-1.0f, n[2]);
    EXPECT_TRUE(std::signbit(n[0]));
    EXPECT_EQ(1.0f, t[0]);
    EXPECT_EQ(-1.0f, t[3]);

    EXPECT_EQ(kTransformPathPortable, ChooseTransformVerticesPath(20, src, src + 12, 20, 8, 0x100 | 0x40 | 0x10));
    EXPECT_EQ(kTransformPathPortable, ChooseTransformVerticesPath(20, src, src + 12, 20, 8, 0x100 | 0x08));
    EXPECT_EQ(kTransformPathPortable, ChooseTransformVerticesPath(24, src, src + 12, 24, 8, 0x100 | 0x10));
}

TEST(MeshDeviceData, SnapshotsKeepTheirBlocksWhileTheMeshChanges)
{
    ScopedRecordingDevice device;
    Mesh* mesh = MakeDrawingMesh();
    const Vector3f p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->ResizeVertices(4, 1);
    mesh->SetChannelData(0, kVertexFormatFloat, 3, p, 4);
    const uint32_t quad[4] = {0, 1, 2, 3};
    mesh->SetIndices(0, quad, 4, kPrimitiveQuads);
    mesh->UploadDeviceData(false);
    {
        MeshRenderSnapshot snapshot(*mesh);
        const MeshGeometry& held = mesh->GetGeometry();
        mesh->ResizeVertices(10, 1); // copy-on-write: the snapshot's block stays as it was
        EXPECT_NE(&held, &mesh->GetGeometry());
        EXPECT_EQ(4u, held.vertexData.GetVertexCount());
        MeshDrawRange range;
        ASSERT_TRUE(snapshot.GetDrawRange(*device.device, 5, false, range));
        EXPECT_EQ(kPrimitiveTriangles, range.topology);
        EXPECT_EQ(6u, range.indexCount);
        EXPECT_EQ(8u, range.firstByte);
    }
    DeleteObject(mesh);
}
