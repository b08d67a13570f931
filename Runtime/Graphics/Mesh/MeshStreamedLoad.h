#pragma once
// Streamed mesh loads: a mesh whose vertex data lie in a resource file reads them through the
// asynchronous upload manager straight into device buffers. A pooled request carries one load:
// start (queue the read), read completion (a job converts the vertices into the device layout when
// the layouts differ), upload (device buffers made and filled on the device's thread), wait.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/AsyncUploadFence.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

struct MeshStreamedLoadRequest
{
    enum State : int32_t
    {
        kPending = 0,
        kReady = 1,
        kFailed = 2,
    };

    MeshStreamedLoadRequest* next = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
    VertexLayout sourceLayout;
    VertexLayout targetLayout;
    const uint8_t* indexData = nullptr;
    uint32_t indexSize = 2;
    uint32_t indexCount = 0;
    uint32_t usage = 0;
    uint32_t option = 0;
    Mesh* mesh = nullptr;
    core::string name;
    bool handOverIndices = false;
    GfxBuffer* vertexBuffers[kVertexStreamCount] = {};
    GfxBuffer* indexBuffer = nullptr;
    bool convert = false;
    const uint8_t* sourceData = nullptr;
    uint8_t* targetData = nullptr;
    std::atomic<int32_t> state{kPending};
    AsyncUploadFence fence;
    std::atomic<int32_t> refCount{0};
    dynamic_array<uint8_t> spareIndices;

    // Takes the in-flight reference and queues the read.
    void Start();
    // Finishes the load on the calling thread if needed; kReady or kFailed.
    int32_t Wait();
    // Drops one reference; the last puts the record back in the pool.
    void Release();
};

class MeshStreamedLoadRequestPool
{
public:
    static constexpr int kPrefill = 32;
    static void Create();
    static void Destroy();
    static MeshStreamedLoadRequestPool* Get();

    // A free record (a new one when none is free) holding one reference.
    MeshStreamedLoadRequest* Acquire();
    void Return(MeshStreamedLoadRequest* request);
    // Records made so far (free or in use); they are kept until shutdown.
    size_t GetRecordCount() const;

private:
    MeshStreamedLoadRequestPool();
    ~MeshStreamedLoadRequestPool();
    struct Impl;
    Impl* m_Impl;
};

// Start-up and clean-up pair of the request pool (and the mesh's streamed-load hook).
void RegisterMeshStreamingStaticInit();

// The mesh side: reads the mesh's streamed vertex data into device buffers and gives them to the
// mesh. False (with "Failed loading async data for mesh" logged) when the read failed.
bool LoadMeshStreamedData(Mesh& mesh);
