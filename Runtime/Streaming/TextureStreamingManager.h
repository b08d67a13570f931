#pragma once
// TextureStreamingManager: decides which mip levels of streamed 2D textures stay resident. Textures
// that opt in ("m_StreamingMipmaps", more than one mip) get a slot in the streaming table; scene
// renderers get a record with links to the textures their materials and lightmap use. Every frame
// one slice of renderers goes to a background job that works out the level each texture needs and
// fits all of them into the memory budget; the next frame the manager issues at most a few level
// requests, in the job's order. Driven by the current quality level's streaming settings and the
// master texture limit; runs in "EarlyUpdate/UpdateTextureStreamingManager".

#include <cstdint>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Rendering/TextureStreamingJob.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;
class Renderer;
class Material;
class StreamingTextureTable;
class StreamingMipResults;

class TextureStreamingManager
{
public:
    struct Statistics
    {
        TextureStreamingStatistics memory;
        int64_t mipRequests = 0;
    };
    // How the manager talks to a texture's pixels (tests replace it).
    struct TextureOps
    {
        bool (*requestLevel)(Texture2D& texture, int32_t level);
        bool (*isRequestedLevelLoaded)(Texture2D& texture);
    };

    TextureStreamingManager();
    ~TextureStreamingManager();
    TextureStreamingManager(const TextureStreamingManager&) = delete;
    TextureStreamingManager& operator=(const TextureStreamingManager&) = delete;

    // ---- quality level ----
    void SetActive(bool active);
    void SetMemoryBudget(float megabytes);
    void SetRenderersPerFrame(int32_t count);
    int32_t GetRenderersPerFrame() const { return m_RenderersPerFrame; }

    // ---- textures ----
    void AddTexture(Texture2D& texture);
    bool RemoveTexture(Texture2D& texture);
    int32_t GetWantedLevel(const Texture2D& texture) const;
    int32_t GetBudgetedLevel(const Texture2D& texture) const;
    int32_t GetLoadedLevel(const Texture2D& texture) const;
    int32_t GetRequestedLevel(const Texture2D& texture) const;
    int32_t GetRequestedLevelOverride(const Texture2D& texture) const;
    // The slot's override level (255 none) for a streamed texture.
    void SetRequestedLevelOverride(Texture2D& texture, uint8_t level);
    int32_t GetMaxLevelReduction() const;
    bool IsStreamingActive() const;

    // ---- renderers and materials ----
    void AddRenderer(Renderer& renderer);
    bool RemoveRenderer(Renderer& renderer);
    void MaterialTexturesChanged(Material& material);

    // ---- the frame ----
    void Update();
    void CompleteRunningJob();

    const Statistics& GetStatistics() const { return m_Statistics; }
    int32_t GetPendingRequests() const { return m_PendingRequests; }
    int32_t GetStreamingTextureCount() const { return m_StreamingTextureCount; }
    uint64_t GetNonStreamingMemory() const { return m_NonStreamingMemory; }
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    bool IsLoadingAll() const { return m_LoadingAll; }
    bool IsRegistered() const { return m_Registered; }
    int32_t GetSliceIndex() const { return m_SliceIndex; }
    size_t GetRendererCount() const { return m_Renderers.size(); }
    const StreamingTextureTable& GetData() const { return *m_Data; }
    void SetTextureOps(const TextureOps& ops) { m_TextureOps = ops; }
    static TextureOps DefaultTextureOps();

private:
    bool IsStreamedTexture(const Texture2D& texture) const;
    bool IsNonStreamingTexture(const Texture2D& texture) const;
    StreamingTextureTable& UnshareData();
    StreamingMipResults& UnshareResults();
    void CompactData(float fraction);
    void RefreshRendererFlags(uint32_t record, bool forceRelink);
    void UpdateRendererRecord(uint32_t record);
    void RelinkRenderer(Renderer& renderer, uint32_t record);
    void RefreshLevelTable();
    void BringAllToFullQuality();
    void FullQualityReload();
    bool RequestLevel(uint32_t slot, int32_t level);
    void RecountPendingRequests();
    void ResetStatistics();
    void PrepareAndScheduleJob();
    void RegisterEverything();

    uint64_t m_MemoryBudget = 0;
    StreamingTextureTable* m_Data = nullptr;
    StreamingMipResults* m_Results = nullptr;
    dynamic_array<uint8_t> m_LevelTable;
    dynamic_array<Texture2D*> m_NonStreamingTextures;
    dynamic_array<uint64_t> m_NonStreamingSizes;
    uint64_t m_NonStreamingMemory = 0;
    Statistics m_Statistics;
    bool m_Dirty = false;
    int32_t m_StreamingTextureCount = 0;
    dynamic_array<Texture2D*> m_StreamingTextures;
    dynamic_array<Renderer*> m_Renderers;
    TextureStreamingJob m_Job;
    JobFence m_JobFence;
    int32_t m_SliceIndex = 0;
    int32_t m_RenderersPerFrame = 512;
    int32_t m_PendingRequests = 0;
    bool m_LoadingAll = false;
    bool m_Active = false;
    bool m_Registered = false;
    TextureOps m_TextureOps;
};

// Null before the module's start-up and after its shut-down.
TextureStreamingManager* GetTextureStreamingManagerPtr();
// Start-up record: creates the manager, installs it in the texture, renderer, material and quality
// hooks and in the player loop. Called from the player's module list.
void RegisterTextureStreamingModule();
