#pragma once
// The mesh asset: vertex data, one index buffer in 16- or 32-bit indices, submesh ranges into it,
// blend shapes, bind poses and bounds. The geometry sits in a reference-counted block shared
// copy-on-write with render snapshots and pending uploads: every change makes the block the mesh's
// own first, so a block someone else holds is never written. Changes only set dirty bits; the
// device copy is made lazily (MeshDeviceData.h).

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/SharedConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/SerializationTypes.h"

class Mesh;
class MessageIdentifier;
struct MeshDeviceBuffers;

enum MeshTopology : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum MeshIndexFormat : uint32_t
{
    kIndexFormat16 = 0,
    kIndexFormat32 = 1,
};

// 4 bytes for format 1, 2 for every other value (stored data may carry others).
inline uint32_t GetIndexFormatSize(uint32_t format)
{
    return format == kIndexFormat32 ? 4 : 2;
}

struct SubMesh
{
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BoneWeights4
{
    float weight[4] = {0, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneWeights4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShapeChannel
{
    SharedConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemDynamicArray};
    dynamic_array<MeshBlendShape> shapes{kMemDynamicArray};
    dynamic_array<MeshBlendShapeChannel> channels{kMemDynamicArray};
    dynamic_array<float> fullWeights{kMemDynamicArray};

    void Clear();
    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The shared geometry block.
struct MeshGeometry
{
    explicit MeshGeometry(MemLabelId label);
    MeshGeometry(MemLabelId label, const MeshGeometry& other);
    MeshGeometry(const MeshGeometry&) = delete;
    MeshGeometry& operator=(const MeshGeometry&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block when the last reference goes.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer{kMemGeometry};
    dynamic_array<SubMesh> subMeshes{kMemGeometry};
    dynamic_array<Matrix4x4f> bindPoses{kMemGeometry};
    dynamic_array<uint32_t> skinOneBone{kMemGeometry};
    dynamic_array<BoneWeights2> skinTwoBones{kMemGeometry};
    dynamic_array<BoneWeights4> skinFourBones{kMemGeometry};
    uint32_t indexFormat = kIndexFormat16;
};

// A component that uses a mesh links one node into the mesh's user list.
struct MeshUserNode
{
    MeshUserNode* previous = nullptr;
    MeshUserNode* next = nullptr;
    Object* owner = nullptr;
    Mesh* mesh = nullptr;
    bool IsInList() const { return mesh != nullptr; }
};

class MeshChangeListener
{
public:
    virtual ~MeshChangeListener() {}
    virtual void MeshDeleted(Mesh& mesh) = 0;
    virtual void BoundsChanged(Mesh& mesh) = 0;
};

class Mesh : public NamedObject
{
    DECLARE_NATIVE_CLASS(Mesh, NamedObject, Mesh)
public:
    enum DirtyFlags : uint8_t
    {
        kDirtyVertices = 1,
        kDirtyIndices = 2,
        kDynamic = 4,
        kBufferOption = 8,
    };

    explicit Mesh(MemLabelId label);
    ~Mesh() override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    // Back to a new mesh: no vertices, one empty submesh, no bones, zero bounds, readable.
    void Reset() override;
    bool IsSkippedByUnusedAssetScan() const override { return true; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- geometry sharing ----
    void UnshareGeometry();
    // A reference the caller releases.
    MeshGeometry& AcquireGeometry();
    const MeshGeometry& GetGeometry() const { return *m_Geometry; }
    const VertexData& GetVertexData() const { return m_Geometry->vertexData; }
    // Unshares first.
    VertexData& GetVertexDataForWriting();
    MeshDeviceBuffers& GetDeviceBuffers() { return *m_DeviceBuffers; }

    // ---- vertices ----
    uint32_t GetVertexCount() const { return m_Geometry->vertexData.GetVertexCount(); }
    uint32_t GetChannelMask() const { return m_Geometry->vertexData.GetChannelMask(); }
    bool HasChannel(int channel) const { return m_Geometry->vertexData.HasChannel(channel); }
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask);
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t formatOverrideMask, const ChannelFormats& formats);
    void AddChannels(uint32_t mask);
    void SetChannelFormat(int channel, int format, int dimension);
    void RemoveChannels(uint32_t mask);
    MeshStreamLayout GetStreamLayout(uint32_t mask) const;
    // One channel copied out, converted; false when the mesh lacks the channel.
    bool ExtractVertices(dynamic_array<Vector3f>& out) const;
    bool ExtractColors32(dynamic_array<ColorRGBA32>& out) const;
    bool ExtractUV(int set, int dimension, dynamic_array<float>& out) const;
    // Writes count elements of a channel in the given format and dimension (the channel is added
    // with that format when missing or different); false when count is not the vertex count.
    bool SetChannelData(int channel, int format, int dimension, const void* data, uint32_t count);

    // ---- script-facing channel setters (MeshChannelAccess.cpp) ----
    // Each logs its misuse with the mesh as context and then changes nothing; counts are elements.
    bool SetVertices(const Vector3f* positions, uint32_t count);
    bool SetNormals(const Vector3f* normals, uint32_t count);
    bool SetTangents(const Vector4f* tangents, uint32_t count);
    bool SetColors32(const ColorRGBA32* colors, uint32_t count);
    bool SetColors(const ColorRGBAf* colors, uint32_t count);
    // Set 0-7 with 1-4 floats per vertex; none removes the set. Other sets or dimensions: ignored.
    void SetUV(int set, const float* data, int dimension, uint32_t count);
    bool ExtractColors(dynamic_array<ColorRGBAf>& out) const;

    // ---- indices and submeshes ----
    uint32_t GetIndexFormat() const { return m_Geometry->indexFormat; }
    void SetIndexFormat(uint32_t format);
    void ResizeIndices(uint32_t indexCount);
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_Geometry->subMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_Geometry->subMeshes[index]; }
    SubMesh& GetSubMeshForWriting(uint32_t index);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    const uint8_t* GetSubMeshIndexData(uint32_t index) const;
    // Sets the indices of one submesh (16- or 32-bit source), re-packing the later submeshes, and
    // updates its vertex range and bounds. False for a submesh that does not exist.
    bool SetIndices(uint32_t subMesh, const uint32_t* indices, uint32_t count, int topology, uint32_t baseVertex = 0);
    // Index flags of the checked setter below.
    enum SetIndicesFlags : uint32_t
    {
        kIndices16Bit = 1u << 0,         // the source holds 16-bit values (else 32-bit)
        kIndicesCollisionChanged = 1u << 2,
        kIndicesReserveOnly = 1u << 3,   // make room without copying (the data may be none)
        kIndicesWholeMesh = 1u << 4,     // submesh 0 covers every vertex with the mesh's bounds
        kIndicesKeepBounds = 1u << 5,    // the submesh bounds are not recomputed
        kIndicesNoRangeCheck = 1u << 6,
    };
    // The checked setter scripts and combining use: logs its misuse and returns false.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int topology, uint32_t flags, uint32_t baseVertex);
    // The submesh's indices in stored order (whatever the topology), with its base vertex when
    // asked; logs and answers empty for a submesh that does not exist.
    bool GetIndices(uint32_t subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out) const;
    void UpdateSubMeshVertexRange(uint32_t index);
    bool AreIndicesBelow(uint32_t vertexCount) const;
    enum GetTrianglesResult
    {
        kTrianglesOk = 0,
        kTrianglesIndexOutOfBounds = 1,
        kTrianglesLinesOrPoints = 2,
    };
    GetTrianglesResult GetTriangles(uint32_t subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out) const;
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    uint32_t GetPrimitiveCount() const;
    void SwapIndexBytes();
    // The largest index + baseVertex over all submeshes, whether the indices fit the vertex data.
    bool ValidateIndexRanges() const;

    // ---- bounds ----
    void CalculateBounds();
    void CalculateSubMeshBounds(uint32_t index);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t index);
    void SetBounds(const AABB& bounds);
    const AABB& GetBounds() const { return m_LocalAABB; }

    // ---- edits and notification ----
    void Clear(bool keepVertexLayout);
    void MarkModified(uint32_t channelMask, bool indicesChanged);
    // Asks for dynamic device buffers: every buffer is made again (once; a second call does nothing).
    void MarkDynamic();
    void NotifyUsers(const MessageIdentifier& message);
    void RecalculateNormals();
    bool CheckBoneIndices(int32_t boneCount);
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    float GetMeshMetric(int set) const;
    bool CanAccessFromScript() const { return m_IsReadable; }

    void AddUser(MeshUserNode& node, Object* owner);
    static void RemoveUser(MeshUserNode& node);
    void AddListener(MeshChangeListener* listener);
    void RemoveListener(MeshChangeListener* listener);

    // ---- skin data (shared with the skinning code) ----
    bool HasBlendIndices() const { return HasChannel(kShaderChannelBlendIndices); }
    // The four-bone records of every vertex: read in place when the two blend channels are four
    // floats and four 32-bit integers in a stream of their own, else converted into the cache.
    // Null when the mesh has no blend channels.
    const BoneWeights4* GetSkin();
    // The 1- and 2-bone caches (bones > 2 gives the 4-bone records).
    const void* GetSkin(int bonesPerVertex);
    void ClearSkinCaches();

    // ---- fields ----
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags(uint8_t bits) { m_DirtyFlags &= static_cast<uint8_t>(~bits); }
    void SetDirtyFlags(uint8_t bits) { m_DirtyFlags |= bits; }
    uint32_t GetMeshID() const { return m_MeshID; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    dynamic_array<Matrix4x4f>& GetBindPosesForWriting();
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForWriting() { return m_StreamData; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(int32_t id) { m_OwnerInstanceID = id; }

    // The device data (MeshDeviceData.cpp).
    void UploadDeviceData(bool keepCPUData);
    void UnloadDeviceData();
    // After-load processing: device formats, upload, and freeing CPU data of unreadable meshes.
    void ProcessAfterLoad();

private:
    friend struct MeshTransferAccess;
    void ReleaseAuxiliaryBuffers();
    void ResetDerivedCaches();
    template<class TransferFunction>
    void TransferGeometry(TransferFunction& transfer, bool compressed);

    MeshGeometry* m_Geometry = nullptr;
    MeshDeviceBuffers* m_DeviceBuffers = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_DirtyFlags = kDirtyVertices | kDirtyIndices;
    AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes{kMemGeometry};
    dynamic_array<uint8_t> m_DerivedCache{kMemGeometry};
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    MeshUserNode m_Users;
    dynamic_array<MeshChangeListener*> m_Listeners{kMemGeometry};
    int32_t m_OwnerInstanceID = 0;
    StreamingInfo m_StreamData;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
};

// Blend shapes on the processor for a group of four vertices: adds each active frame's position
// deltas (and normal deltas when asked and the frame has them) times its weight to accumulators laid
// out as four x, four y, four z values. Channel weights below lowerLimit are raised to it.
void ApplyBlendShapes(const BlendShapeData& shapes, const float* channelWeights, int channelCount, float lowerLimit, float upperLimit,
                      bool wantNormals, const uint32_t vertexIndices[4], float positions[12], float normals[12]);

// Loads the vertices of a mesh whose data lie in a resource file ("m_StreamData") into device
// buffers; installed at start-up by the mesh components. Without it such meshes stay empty.
typedef bool (*MeshStreamedLoadFunc)(Mesh& mesh);
void SetMeshStreamedLoadFunc(MeshStreamedLoadFunc function);
// Whether the mesh's vertices lie in its resource file rather than in memory.
bool IsMeshVertexDataStreamed(const Mesh& mesh);

// Mesh identifiers: 24-bit, 0 means none, the last freed is reused first.
uint32_t AllocateMeshID();
void FreeMeshID(uint32_t id);

// The message identifiers of mesh changes are declared by the object model; this binds the class,
// its transfers and its start-up work. Called from the player's class list.
void BindMeshClasses();
