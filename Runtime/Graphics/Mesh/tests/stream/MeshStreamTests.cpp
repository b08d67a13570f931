// Streamed mesh loads from a small resource file written by the test: the read bytes become the
// device buffers, the request pool grows past its prefill, and a failed read is reported.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshStreamedLoad.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "tests/support/TestStartup.h"

namespace
{
class MeshStreamEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterAsyncUploadStaticInit, &RegisterMeshStreamingStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] { BindMeshClasses(); };
        StartTestEngine(startup);
        CreateFileSystem();
        AsyncReadManager::Create();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new MeshStreamEnvironment);

struct StreamFile
{
    std::string path = "mesh-stream-" + std::to_string(getpid()) + ".resS";
    explicit StreamFile(const std::vector<float>& floats)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite("PAD!", 1, 4, f);
        std::fwrite(floats.data(), sizeof(float), floats.size(), f);
        std::fclose(f);
    }
    ~StreamFile() { std::remove(path.c_str()); }
};

// A mesh with a triangle's layout and indices whose vertex bytes are said to lie in the file.
Mesh* StreamedTriangle(const char* path, uint32_t size)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(p, 3);
    const uint32_t tri[3] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles, 0, 0);
    mesh->GetVertexDataForWriting().FreeData();
    StreamingInfo& s = mesh->GetStreamDataForWriting();
    s.path = path;
    s.offset = 4;
    s.size = size;
    return mesh;
}
} // namespace

TEST(MeshStreaming, ReadBytesBecomeTheVertexBuffer)
{
    ScopedRecordingDevice device;
    const std::vector<float> floats = {7, 8, 9, 10, 11, 12, 13, 14, 15};
    StreamFile file(floats);
    Mesh* mesh = StreamedTriangle(file.path.c_str(), 36);
    ASSERT_TRUE(IsMeshVertexDataStreamed(*mesh));
    ASSERT_TRUE(LoadMeshStreamedData(*mesh));
    const MeshDeviceBuffers& b = mesh->GetDeviceBuffers();
    ASSERT_NE(b.streams[0].buffer, nullptr);
    EXPECT_EQ(b.streams[1].buffer, nullptr);
    EXPECT_EQ(b.streams[0].stride, 12u);
    const RecordingBuffer* vb = static_cast<const RecordingBuffer*>(b.streams[0].buffer);
    ASSERT_EQ(vb->bytes.size(), 36u);
    EXPECT_EQ(std::memcmp(vb->bytes.data(), floats.data(), 36), 0);
    ASSERT_NE(b.indexBuffer, nullptr);
    EXPECT_EQ(static_cast<const RecordingBuffer*>(b.indexBuffer)->bytes.size(), 6u);
    // Nothing in memory is uploaded over the streamed buffers afterwards.
    const int updates = device->updates;
    mesh->UploadDeviceData(false);
    EXPECT_EQ(device->updates, updates);
    DeleteObject(mesh);
}

TEST(MeshStreaming, FailedReadIsReported)
{
    ScopedRecordingDevice device;
    TestLog::Open();
    Mesh* mesh = StreamedTriangle("no-such-mesh-file.resS", 36);
    EXPECT_FALSE(LoadMeshStreamedData(*mesh));
    EXPECT_EQ(TestLog::Count("Failed loading async data for mesh"), 1u);
    EXPECT_EQ(mesh->GetDeviceBuffers().streams[0].buffer, nullptr);
    // A read shorter than the layout is a failure too.
    const std::vector<float> few = {1, 2};
    StreamFile file(few);
    Mesh* shortMesh = StreamedTriangle(file.path.c_str(), 8);
    EXPECT_FALSE(LoadMeshStreamedData(*shortMesh));
    TestLog::Close();
    DeleteObject(shortMesh);
    DeleteObject(mesh);
}

TEST(MeshStreaming, PoolGrowsPastItsPrefillAndKeepsItsRecords)
{
    MeshStreamedLoadRequestPool* pool = MeshStreamedLoadRequestPool::Get();
    ASSERT_NE(pool, nullptr);
    const size_t before = pool->GetRecordCount();
    ASSERT_GE(before, 32u);
    // More requests held at once than records exist: the pool makes new ones (33 for a fresh pool
    // of 32), and keeps them once they come back.
    std::vector<MeshStreamedLoadRequest*> held;
    for (size_t i = 0; i < before + 1; ++i)
        held.push_back(pool->Acquire());
    const size_t grown = pool->GetRecordCount();
    EXPECT_GT(grown, before);
    for (MeshStreamedLoadRequest* r : held)
        r->Release();
    MeshStreamedLoadRequest* again = pool->Acquire();
    EXPECT_EQ(again->state.load(), MeshStreamedLoadRequest::kPending);
    again->Release();
    EXPECT_EQ(pool->GetRecordCount(), grown);
}
