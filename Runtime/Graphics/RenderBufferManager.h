#pragma once
// RenderBufferManager: the pool of temporary render textures (and of GPU buffers). A request gets a
// free texture of the same description when one is kept, the most recently released first, or a
// new one; released textures wait for reuse until they have been free for more than the maximum age
// of an ageing pass (the end of every frame ages with 15, a scene change with 0).

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/RenderTexture.h"

struct GfxBuffer;

class RenderBufferManager
{
public:
    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // Temporary flags of the second form: 0x1 cube, 0x2 created on first use, 0x4 depth surface
    // flag, 0x10 random write, 0x20 2D array, 0x40 dynamically scalable, 0x80 bind multisampled,
    // 0x100 mipmaps, 0x200 no automatic mipmaps. readWrite: 1 linear, 2 sRGB.
    RenderTexture* GetTempBuffer(RenderTextureDesc desc);
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t tempFlags, int antiAliasing,
                                 uint32_t memoryless = 0);
    void ReleaseTempBuffer(RenderTexture* texture);
    void GarbageCollect(int maxAge);
    void Cleanup();

    GfxBuffer* AcquireBuffer(uint64_t size, uint32_t targetFlags, uint32_t stride);
    void ReleaseBuffer(GfxBuffer* buffer);

    int GetStereoEyeMode() const { return m_StereoEyeMode; }
    void SetStereoEyeMode(int mode) { m_StereoEyeMode = mode; }
    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFrameCounter() const { return m_FrameCounter; }
    size_t GetFreeTextureCount() const;
    size_t GetUsedTextureCount() const;
    size_t GetFreeBufferCount() const;

    struct Link
    {
        Link* prev;
        Link* next;
    };
    struct TextureEntry : Link
    {
        int32_t lastUse;
        int32_t instanceID;
    };
    struct BufferEntry : Link
    {
        int32_t lastUse;
        GfxBuffer* buffer;
    };
    struct BufferKey
    {
        uint64_t size;
        uint32_t flags;
        uint32_t stride;
    };

    // Open addressing: the hash with its low 2 bits cleared, 0xFFFFFFFF empty, 0xFFFFFFFE deleted.
    template<class Key>
    struct Table
    {
        struct Slot
        {
            uint32_t hash;
            Key key;
            Link* ring;
        };
        std::vector<Slot> slots;
        size_t used = 0;
        size_t deleted = 0;
        Slot* Find(const Key& key, uint32_t hash);
        Slot* Insert(const Key& key, uint32_t hash, Link* ring);
        void Erase(Slot* slot);
        void Clear();
    };

private:
    static uint32_t HashKey(const void* key, size_t size);
    void DestroyTexture(TextureEntry* entry);

    Table<RenderTextureDesc> m_Textures;
    Link m_InUse;
    Table<BufferKey> m_Buffers;
    int m_StereoEyeMode = 0;
    int m_CreatedCount = 0;
    int m_FrameCounter = 0;
};

// The instance (made at engine start-up, destroyed at shutdown); null outside that span.
RenderBufferManager* GetRenderBufferManagerPtr();
RenderBufferManager& GetRenderBufferManager();
void InitializeRenderBufferManager();
void CleanupRenderBufferManager();
