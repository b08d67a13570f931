#include "Runtime/Graphics/RenderBufferManager.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceDynamicGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GrabPasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kDeleted = 0xFFFFFFFEu;
constexpr uint32_t kHashSeed = 0x8F37154Bu;
RenderBufferManager* g_RenderBufferManager = nullptr;

using Link = RenderBufferManager::Link;

void Unlink(Link* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = link;
}

// Inserts `link` right after `at`.
void LinkAfter(Link* at, Link* link)
{
    link->prev = at;
    link->next = at->next;
    at->next->prev = link;
    at->next = link;
}

bool SameKey(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    return a == b;
}

bool SameKey(const RenderBufferManager::BufferKey& a, const RenderBufferManager::BufferKey& b)
{
    return a.size == b.size && a.flags == b.flags && a.stride == b.stride;
}
} // namespace

// ---- the table ----

template<class Key>
typename RenderBufferManager::Table<Key>::Slot* RenderBufferManager::Table<Key>::Find(const Key& key, uint32_t hash)
{
    if (slots.empty())
        return nullptr;
    const size_t mask = slots.size() - 1;
    size_t index = (hash >> 2) & mask;
    for (size_t step = 1; step <= slots.size(); ++step)
    {
        Slot& slot = slots[index];
        if (slot.hash == kEmpty)
            return nullptr;
        if (slot.hash == hash && SameKey(slot.key, key))
            return &slot;
        index = (index + step) & mask;
    }
    return nullptr;
}

template<class Key>
typename RenderBufferManager::Table<Key>::Slot* RenderBufferManager::Table<Key>::Insert(const Key& key, uint32_t hash, Link* ring)
{
    if (slots.empty() || used + deleted + 1 > slots.size() / 2)
    {
        // Grows (at least 64 slots) and re-inserts the live entries.
        std::vector<Slot> old;
        old.swap(slots);
        size_t capacity = old.size() < 64 ? 64 : old.size() * 2;
        if (used + 1 <= old.size() / 4 && !old.empty())
            capacity = old.size();
        slots.assign(capacity, Slot{kEmpty, Key(), nullptr});
        used = deleted = 0;
        for (Slot& s : old)
            if (s.hash != kEmpty && s.hash != kDeleted)
                Insert(s.key, s.hash, s.ring);
    }
    const size_t mask = slots.size() - 1;
    size_t index = (hash >> 2) & mask;
    Slot* reuse = nullptr;
    for (size_t step = 1;; ++step)
    {
        Slot& slot = slots[index];
        if (slot.hash == kDeleted && reuse == nullptr)
            reuse = &slot;
        if (slot.hash == kEmpty)
        {
            Slot* target = reuse != nullptr ? reuse : &slot;
            if (target == reuse)
                --deleted;
            target->hash = hash;
            target->key = key;
            target->ring = ring;
            ++used;
            return target;
        }
        index = (index + step) & mask;
    }
}

template<class Key>
void RenderBufferManager::Table<Key>::Erase(Slot* slot)
{
    slot->hash = kDeleted;
    slot->ring = nullptr;
    --used;
    ++deleted;
}

template<class Key>
void RenderBufferManager::Table<Key>::Clear()
{
    slots.clear();
    slots.shrink_to_fit();
    used = deleted = 0;
}

uint32_t RenderBufferManager::HashKey(const void* key, size_t size)
{
    return XXH32(key, size, kHashSeed) & ~3u;
}

// ---- the manager ----

RenderBufferManager::RenderBufferManager()
{
    m_InUse.prev = m_InUse.next = &m_InUse;
}

RenderBufferManager::~RenderBufferManager()
{
    Cleanup();
}

size_t RenderBufferManager::GetFreeTextureCount() const
{
    size_t count = 0;
    for (const auto& slot : m_Textures.slots)
        if (slot.hash != kEmpty && slot.hash != kDeleted)
        {
            const Link* l = slot.ring;
            do
            {
                ++count;
                l = l->next;
            } while (l != slot.ring);
        }
    return count;
}

size_t RenderBufferManager::GetUsedTextureCount() const
{
    size_t count = 0;
    for (const Link* l = m_InUse.next; l != &m_InUse; l = l->next)
        ++count;
    return count;
}

size_t RenderBufferManager::GetFreeBufferCount() const
{
    size_t count = 0;
    for (const auto& slot : m_Buffers.slots)
        if (slot.hash != kEmpty && slot.hash != kDeleted)
        {
            const Link* l = slot.ring;
            do
            {
                ++count;
                l = l->next;
            } while (l != slot.ring);
        }
    return count;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t tempFlags,
                                                  int antiAliasing, uint32_t memoryless)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = 1;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    desc.dimension = (tempFlags & 0x1) ? 4 : ((tempFlags & 0x20) ? 5 : 2);
    desc.samplingMode = 2;
    desc.stereoUsage = 0;
    desc.memoryless = memoryless;
    uint32_t flags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips;
    if (readWrite != 1)
        flags |= kRTFlagSRGB;
    if (tempFlags & 0x2)
        flags |= kRTFlagCreatedFromScript;
    if (tempFlags & 0x4)
        flags |= kRTFlagDepthSurfaceFlag;
    if (tempFlags & 0x10)
        flags |= kRTFlagRandomWrite;
    if (tempFlags & 0x40)
        flags |= kRTFlagDynamicallyScalable;
    if (tempFlags & 0x80)
        flags |= kRTFlagBindMS;
    if (tempFlags & 0x100)
        flags |= kRTFlagMipMap;
    if (tempFlags & 0x200)
        flags &= ~kRTFlagAutoGenerateMips;
    desc.flags = flags;
    return GetTempBuffer(desc);
}

RenderTexture* RenderBufferManager::GetTempBuffer(RenderTextureDesc desc)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDevicePtr();
    int32_t resolved = desc.colorFormat;
    const int32_t defaultHDR = device != nullptr ? device->GetDefaultHDRRTFormat() : caps.GetDefaultHDRRenderTextureFormat();
    if (resolved == kRTFormatDefaultHDR)
        resolved = defaultHDR;
    else if (resolved == kRTFormatDefault)
        resolved = device != nullptr ? device->GetDefaultRTFormat() : caps.GetDefaultRenderTextureFormat();
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        if ((desc.flags & kRTFlagSRGB) && resolved == defaultHDR)
            desc.flags &= ~kRTFlagSRGB;
    }
    else
        desc.flags &= ~kRTFlagSRGB;

    if (desc.width < 1 || desc.height < 1)
    {
        if (desc.dimension == 4)
            return nullptr;
        int32_t cameraWidth = 0, cameraHeight = 0;
        const RenderTextureCameraServices& cameras = GetRenderTextureCameraServices();
        if (cameras.currentCameraPixelSize == nullptr || !cameras.currentCameraPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        desc.width = desc.width < 0 ? cameraWidth / -desc.width : cameraWidth;
        desc.height = desc.height < 0 ? cameraHeight / -desc.height : cameraHeight;
    }
    if (desc.width < 1)
        desc.width = 1;
    if (desc.height < 1)
        desc.height = 1;
    if (desc.dimension == 4 && (desc.width != desc.height || (desc.width & (desc.width - 1)) != 0))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;
    RenderTexture::SanitizeDesc(desc);
    // The request is looked up as asked; a new texture takes the description as validation left it
    // (a halved size files it under the halved description when it is released).
    RenderTextureDesc validated = desc;
    const bool valid = ValidateRenderTextureDesc(validated, 0);

    const uint32_t hash = HashKey(&desc, sizeof desc);
    auto* slot = m_Textures.Find(desc, hash);
    RenderTexture* texture = nullptr;
    TextureEntry* entry = nullptr;
    while (slot != nullptr && texture == nullptr)
    {
        entry = static_cast<TextureEntry*>(slot->ring);
        if (entry->next == entry)
            m_Textures.Erase(slot);
        else
        {
            slot->ring = entry->prev;
            Unlink(entry);
        }
        texture = static_cast<RenderTexture*>(Object::IDToPointerMaybeThreaded(entry->instanceID, false));
        if (texture == nullptr)
        {
            // Destroyed by other code while it was free: the entry is dropped.
            delete entry;
            entry = nullptr;
            slot = m_Textures.Find(desc, hash);
        }
    }
    if (texture != nullptr)
    {
        LinkAfter(&m_InUse, entry);
        GLTextureSettings& settings = texture->GetSettingsForWriting();
        settings.m_FilterMode = 1;
        settings.m_Aniso = 1;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        if (desc.flags & kRTFlagCreatedFromScript)
        {
            texture->SetCreationFlag(kRTFlagCreatedFromScript, true);
            texture->DiscardContents(true, true);
        }
        else
            texture->SetCreationFlag(kRTFlagCreatedFromScript, false);
        texture->SetTexelSizeSign(true);
        return texture;
    }

    texture = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(61);
    ++m_CreatedCount;
    texture->SetName(FormatString("TempBuffer %d %ix%i", m_CreatedCount, validated.width, validated.height).c_str());
    texture->SetRenderTextureDesc(validated);
    texture->SetUseDynamicScale((desc.flags & kRTFlagDynamicallyScalable) && caps.hasDynamicResolution);
    texture->AwakeAfterLoad(4);
    if ((desc.flags & kRTFlagCreatedFromScript) == 0 && valid)
        texture->Create(true);
    entry = new TextureEntry();
    entry->prev = entry->next = entry;
    entry->lastUse = m_FrameCounter;
    entry->instanceID = texture->GetInstanceID();
    texture->SetTemporaryPoolEntry(entry);
    LinkAfter(&m_InUse, entry);
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    TextureEntry* entry = static_cast<TextureEntry*>(texture->GetTemporaryPoolEntry());
    if (entry == nullptr)
    {
        ErrorStringObject("Attempting to release a non-temporary RenderTexture as a temporary texture.", texture->GetInstanceID());
        return;
    }
    entry->lastUse = m_FrameCounter;
    const RenderTextureDesc& key = texture->GetDesc();
    const uint32_t hash = HashKey(&key, sizeof key);
    auto* slot = m_Textures.Find(key, hash);
    if (slot == nullptr)
    {
        Unlink(entry);
        m_Textures.Insert(key, hash, entry);
    }
    else if (slot->ring != entry)
    {
        Unlink(entry);
        LinkAfter(slot->ring, entry);
        slot->ring = entry;
    }
}

void RenderBufferManager::DestroyTexture(TextureEntry* entry)
{
    if (Object* object = Object::IDToPointerMaybeThreaded(entry->instanceID, false))
    {
        static_cast<RenderTexture*>(object)->SetTemporaryPoolEntry(nullptr);
        DeleteObject(object);
    }
    delete entry;
}

void RenderBufferManager::GarbageCollect(int maxAge)
{
    ++m_FrameCounter;
    for (auto& slot : m_Textures.slots)
    {
        if (slot.hash == kEmpty || slot.hash == kDeleted)
            continue;
        // From the oldest (after the head) towards the newest, while old enough.
        while (slot.ring != nullptr)
        {
            TextureEntry* oldest = static_cast<TextureEntry*>(slot.ring->next);
            const int age = m_FrameCounter - oldest->lastUse;
            if (age >= 0 && age <= maxAge)
                break;
            if (oldest == slot.ring)
            {
                m_Textures.Erase(&slot);
                DestroyTexture(oldest);
                break;
            }
            Unlink(oldest);
            DestroyTexture(oldest);
        }
    }
    for (auto& slot : m_Buffers.slots)
    {
        if (slot.hash == kEmpty || slot.hash == kDeleted)
            continue;
        while (slot.ring != nullptr)
        {
            BufferEntry* oldest = static_cast<BufferEntry*>(slot.ring->next);
            const int age = m_FrameCounter - oldest->lastUse;
            if (age >= 0 && age <= maxAge)
                break;
            const bool last = oldest == slot.ring;
            if (last)
                m_Buffers.Erase(&slot);
            else
                Unlink(oldest);
            if (IsGfxDevice())
                GetGfxDevice().DeleteBuffer(oldest->buffer);
            delete oldest;
            if (last)
                break;
        }
    }
}

void RenderBufferManager::Cleanup()
{
    for (auto& slot : m_Textures.slots)
    {
        if (slot.hash == kEmpty || slot.hash == kDeleted)
            continue;
        Link* ring = slot.ring;
        Link* l = ring->next;
        while (l != ring)
        {
            Link* next = l->next;
            DestroyTexture(static_cast<TextureEntry*>(l));
            l = next;
        }
        DestroyTexture(static_cast<TextureEntry*>(ring));
    }
    m_Textures.Clear();
    while (m_InUse.next != &m_InUse)
    {
        Link* l = m_InUse.next;
        Unlink(l);
        DestroyTexture(static_cast<TextureEntry*>(l));
    }
    // The grab passes' records pointed into the pool.
    ForgetGrabTextures();
    for (auto& slot : m_Buffers.slots)
    {
        if (slot.hash == kEmpty || slot.hash == kDeleted)
            continue;
        Link* ring = slot.ring;
        Link* l = ring;
        do
        {
            Link* next = l->next;
            BufferEntry* entry = static_cast<BufferEntry*>(l);
            if (IsGfxDevice())
                GetGfxDevice().DeleteBuffer(entry->buffer);
            delete entry;
            l = next;
        } while (l != ring);
    }
    m_Buffers.Clear();
}

GfxBuffer* RenderBufferManager::AcquireBuffer(uint64_t size, uint32_t targetFlags, uint32_t stride)
{
    BufferKey key{size, targetFlags, stride};
    const uint32_t hash = HashKey(&key, sizeof key);
    if (auto* slot = m_Buffers.Find(key, hash))
    {
        BufferEntry* entry = static_cast<BufferEntry*>(slot->ring);
        if (entry->next == entry)
            m_Buffers.Erase(slot);
        else
        {
            slot->ring = entry->prev;
            Unlink(entry);
        }
        GfxBuffer* buffer = entry->buffer;
        delete entry;
        return buffer;
    }
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc desc;
    desc.size = static_cast<uint32_t>(size);
    desc.target = targetFlags;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, nullptr, 0);
    return buffer;
}

void RenderBufferManager::ReleaseBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    BufferEntry* entry = new BufferEntry();
    entry->prev = entry->next = entry;
    entry->lastUse = m_FrameCounter;
    entry->buffer = buffer;
    BufferKey key{buffer->size, buffer->target, buffer->stride};
    const uint32_t hash = HashKey(&key, sizeof key);
    if (auto* slot = m_Buffers.Find(key, hash))
    {
        LinkAfter(slot->ring->prev, entry);
        slot->ring = entry;
    }
    else
        m_Buffers.Insert(key, hash, entry);
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return g_RenderBufferManager;
}

RenderBufferManager& GetRenderBufferManager()
{
    return *g_RenderBufferManager;
}

namespace
{
GfxBuffer* AcquirePooledDeviceBuffer(uint64_t size, uint32_t target, uint32_t stride)
{
    return g_RenderBufferManager != nullptr ? g_RenderBufferManager->AcquireBuffer(size, target, stride) : nullptr;
}

void ReleasePooledDeviceBuffer(GfxBuffer* buffer)
{
    if (g_RenderBufferManager != nullptr)
        g_RenderBufferManager->ReleaseBuffer(buffer);
    else if (buffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
}
} // namespace

void InitializeRenderBufferManager()
{
    if (g_RenderBufferManager == nullptr)
        g_RenderBufferManager = new RenderBufferManager();
    // The manager's buffer pool is the device's general buffer pool.
    GeneralBufferPool& pool = GetGeneralBufferPool();
    pool.acquire = &AcquirePooledDeviceBuffer;
    pool.release = &ReleasePooledDeviceBuffer;
}

void CleanupRenderBufferManager()
{
    GeneralBufferPool& pool = GetGeneralBufferPool();
    pool.acquire = nullptr;
    pool.release = nullptr;
    delete g_RenderBufferManager;
    g_RenderBufferManager = nullptr;
}
