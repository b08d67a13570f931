#pragma once
// The input and output containers of the texture streaming manager. StreamingTextureTable holds
// the textures, the renderers and the block of texture references of each renderer;
// StreamingMipResults holds the per-frame results of the jobs. Both are reference-counted and
// copied on write: background jobs keep reading a snapshot while the main thread edits a private
// copy (MakeUnique first). Everything is allocated under the TextureStreaming label.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

// Texture-subsystem services the tables use for mip sizes. The defaults treat every format as
// 4 bytes per pixel until the texture code installs its own.
typedef int32_t (*TextureFormatForFormatIDFunc)(int32_t formatId);
typedef uint32_t (*ComputeImageByteSizeFunc)(int32_t width, int32_t height, int32_t textureFormat);
void SetTextureStreamingFormatFunctions(TextureFormatForFormatIDFunc formatForId, ComputeImageByteSizeFunc imageByteSize);

struct StreamingTexture
{
    float pixelCount;      // width x height; -1 marks a free record
    int8_t bias;
    uint8_t fixedLevel;    // 255: the manager computes the level
    uint8_t valueA;        // low 7 bits: the value; the high bit belongs to the manager
    uint8_t valueB;        // low 7 bits: the value
    // Entry k: summed byte size of mip levels k..8. A free record keeps its free-list link in entry 0.
    uint32_t mipSizes[9];
};

struct StreamingTextureRef
{
    uint32_t textureIndex; // in a free block: the next free block
    uint32_t data;
};

struct StreamingRenderer
{
    float bounds[6];           // the streaming manager's copy of the world bounds: centre, extents
    int32_t referenceStart;    // -1: no block
    uint32_t lengthAndFlags;   // low 30 bits: block length; top 2 bits: the manager's flags

    uint32_t GetLength() const { return lengthAndFlags & 0x3FFFFFFFu; }
    void SetLength(uint32_t n) { lengthAndFlags = (lengthAndFlags & 0xC0000000u) | (n & 0x3FFFFFFFu); }
};

class StreamingTextureTable
{
public:
    static constexpr int kFreeBlockLists = 32; // indexed by block length 1..31

    // A new table with reference count 1.
    static StreamingTextureTable* Create();
    void Retain() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL); }
    // Destroys the table when the last reference goes.
    void Release();
    // This table when unshared; otherwise a private copy (and one reference of this table is released).
    StreamingTextureTable* MakeUnique();
    // A new table (count 1) whose reference array holds exactly the renderers' blocks, with no gaps.
    StreamingTextureTable* CloneCompacted() const;

    uint32_t AddTexture(int32_t width, int32_t height, int32_t format, uint8_t fixedLevel, int32_t bias, uint8_t value);
    void RemoveTexture(uint32_t index);
    uint32_t AddRenderer();
    void RemoveRenderer(uint32_t index);
    StreamingTextureRef* AllocRendererTextures(uint32_t renderer, uint32_t count);
    StreamingTextureRef* AllocRendererTexturesFrom(uint32_t renderer, uint32_t count, const StreamingTextureRef* source);
    void ReleaseRendererTextures(uint32_t renderer);
    void UpdateLiveFlags();
    // True when ratio < free references / size of the reference array.
    bool IsFragmented(float ratio) const;

    int32_t GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }
    dynamic_array<StreamingTexture>& GetTextures() { return m_Textures; }
    const dynamic_array<StreamingTexture>& GetTextures() const { return m_Textures; }
    dynamic_array<StreamingRenderer>& GetRenderers() { return m_Renderers; }
    const dynamic_array<StreamingTextureRef>& GetReferences() const { return m_References; }
    const dynamic_array<uint8_t>& GetLiveFlags() const { return m_LiveFlags; }
    StreamingTextureRef* GetRendererBlock(uint32_t renderer);
    int32_t GetLiveTextureCount() const { return m_LiveTextureCount; }
    int32_t GetFreeTextureCount() const { return m_FreeTextureCount; }
    int32_t GetFreeTextureHead() const { return m_FreeTextureHead; }
    int32_t GetFreeBlockHead(uint32_t length) const { return length < kFreeBlockLists ? m_FreeBlockHeads[length] : -1; }
    uint64_t GetReferencesInUse() const { return m_ReferencesInUse; }
    uint64_t GetReferencesFree() const { return m_ReferencesFree; }

private:
    StreamingTextureTable();
    StreamingTextureTable(const StreamingTextureTable& other);
    ~StreamingTextureTable();
    StreamingTextureTable& operator=(const StreamingTextureTable&) = delete;
    uint32_t TakeBlock(uint32_t count);

    MemLabelId m_Label;
    int32_t m_RefCount = 1;
    dynamic_array<StreamingTexture> m_Textures;
    dynamic_array<StreamingRenderer> m_Renderers;
    dynamic_array<StreamingTextureRef> m_References;
    dynamic_array<uint8_t> m_LiveFlags;
    int32_t m_FreeTextureHead = -1;
    int32_t m_LiveTextureCount = 0;
    int32_t m_FreeTextureCount = 0;
    int32_t m_FreeBlockHeads[kFreeBlockLists];
    uint64_t m_ReferencesInUse = 0;
    uint64_t m_ReferencesFree = 0;
};

class StreamingMipResults
{
public:
    static constexpr float kUnsetMetric = 3.4028235e38f;
    static constexpr uint32_t kDefaultRenderersPerJob = 512;

    struct JobEntry
    {
        float metric;
        uint8_t level;
    };
    struct MergedEntry
    {
        float metric;
        uint8_t level;
        uint8_t secondLevel;
        uint32_t sortKey;
    };

    static StreamingMipResults* Create(uint8_t defaultLevel = 0);
    // A new block (count 1) with the same contents.
    StreamingMipResults* Copy() const;
    void Retain() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL); }
    void Release();

    void SetRenderersPerJob(int32_t n);
    void Resize(uint32_t textureCount, uint32_t rendererCount);
    void ReserveTextures(uint32_t n);
    void ResizeExtra(uint32_t n);
    // True when ratio < 1 - merged entries in use / merged capacity.
    bool IsOversized(float ratio) const;

    uint32_t GetJobCount() const;
    int32_t GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }
    size_t GetJobArrayCount() const { return m_PerJob.size(); }
    const dynamic_array<JobEntry>& GetJobArray(size_t i) const { return m_PerJob[i]; }
    const dynamic_array<MergedEntry>& GetMerged() const { return m_Merged; }
    const dynamic_array<int32_t>& GetTextureInts() const { return m_TextureInts; }
    const dynamic_array<uint32_t>& GetExtra() const { return m_Extra; }
    dynamic_array<JobEntry>& GetJobArray(size_t i) { return m_PerJob[i]; }
    dynamic_array<MergedEntry>& GetMerged() { return m_Merged; }
    dynamic_array<int32_t>& GetTextureInts() { return m_TextureInts; }
    dynamic_array<uint32_t>& GetExtra() { return m_Extra; }
    // The default level (new entries) and the second byte, which the streaming job uses as the
    // lowest level it may hand out.
    void SetLevelRange(uint8_t defaultLevel, uint8_t secondByte)
    {
        m_DefaultLevel = defaultLevel;
        m_Flag = secondByte;
    }
    uint8_t GetSecondByte() const { return m_Flag; }
    // How many leading entries of the extra array are in use.
    int32_t GetExtraUsed() const { return m_ExtraUsed; }
    void SetExtraUsed(int32_t n) { m_ExtraUsed = n; }
    uint32_t GetRendererCount() const { return m_RendererCount; }
    uint32_t GetRenderersPerJob() const { return m_RenderersPerJob; }
    uint8_t GetDefaultLevel() const { return m_DefaultLevel; }

private:
    explicit StreamingMipResults(uint8_t defaultLevel);
    StreamingMipResults(const StreamingMipResults& other);
    ~StreamingMipResults() = default;
    StreamingMipResults& operator=(const StreamingMipResults&) = delete;
    void SetJobArrayCount(size_t count, bool fillLikeMerged);

    MemLabelId m_Label;
    int32_t m_RefCount = 1;
    uint8_t m_DefaultLevel;
    uint8_t m_Flag = 0;
    dynamic_array<dynamic_array<JobEntry> > m_PerJob;
    dynamic_array<int32_t> m_TextureInts;
    dynamic_array<MergedEntry> m_Merged;
    dynamic_array<uint32_t> m_Extra;
    uint32_t m_RendererCount = 0;
    uint32_t m_RenderersPerJob = kDefaultRenderersPerJob;
    uint32_t m_JobCount = 0;
    int32_t m_ExtraUsed = 0;
};
