#include "Runtime/Graphics/Texture.h"

#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/TextureStreamingHooks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "serialization/PersistentManager.h"

namespace
{
typedef std::map<TextureID, Texture*> TextureMap;
TextureMap* g_TextureIdMap = nullptr;
Mutex g_TextureIdMapLock;

int32_t g_MasterTextureLimit = 0;
int32_t g_AnisoMode = 1;
int32_t g_ForcedMinAniso = 9;
int32_t g_ForcedMaxAniso = 16;

// Threads waiting for a streamed upload sleep here; every finished upload signals it once.
Semaphore& UploadSemaphore()
{
    static Semaphore semaphore;
    return semaphore;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

void ForEachTexture(bool sorted, void (*function)(Texture&, void*), void* userData)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<Texture>(), ids, sorted);
    for (int32_t id : ids)
        if (Object* o = Object::IDToPointerMaybeThreaded(id, false))
            function(*static_cast<Texture*>(o), userData);
}
} // namespace

// ---- the identifier map ----

namespace TextureIdMap
{
void Initialize()
{
    Mutex::AutoLock lock(g_TextureIdMapLock);
    if (g_TextureIdMap == nullptr)
        g_TextureIdMap = new TextureMap();
}

void Cleanup()
{
    Mutex::AutoLock lock(g_TextureIdMapLock);
    delete g_TextureIdMap;
    g_TextureIdMap = nullptr;
}

void Insert(TextureID id, Texture* texture)
{
    Mutex::AutoLock lock(g_TextureIdMapLock);
    if (g_TextureIdMap == nullptr)
        g_TextureIdMap = new TextureMap();
    g_TextureIdMap->emplace(id, texture);
}

void Remove(TextureID id)
{
    Mutex::AutoLock lock(g_TextureIdMapLock);
    if (g_TextureIdMap != nullptr)
        g_TextureIdMap->erase(id);
}

Texture* Find(TextureID id)
{
    Mutex::AutoLock lock(g_TextureIdMapLock);
    if (g_TextureIdMap == nullptr)
        return nullptr;
    auto it = g_TextureIdMap->find(id);
    return it != g_TextureIdMap->end() ? it->second : nullptr;
}
} // namespace TextureIdMap

TextureID CreateTextureIDForTexture()
{
    if (GfxDevice* device = GetRealGfxDevicePtr())
        return device->CreateTextureID();
    return ::CreateTextureID();
}

void FreeTextureIDOfTexture(TextureID id)
{
    if (id == 0)
        return;
    if (GfxDevice* device = GetRealGfxDevicePtr())
        device->FreeTextureID(id);
    else
        ::FreeTextureID(id);
}

// ---- Texture ----

Texture::Texture(MemLabelId label)
    : NamedObject(label)
{
    m_TexID = CreateTextureIDForTexture();
}

Texture::~Texture() = default;

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    if (m_TexID != 0 && strcmp(name != nullptr ? name : "", GetName()) != 0)
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetTextureName(m_TexID, name);
    Super::SetName(name);
}

void Texture::CleanupBeforeDestroy()
{
    TextureIdMap::Remove(m_TexID);
    if (ShaderPropertySheet* global = GetGlobalShaderProperties())
        global->ClearTextureID(static_cast<int32_t>(m_TexID));
    FreeTextureIDOfTexture(m_TexID);
    m_TexID = 0;
    Super::CleanupBeforeDestroy();
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    const bool npot = !IsPowerOfTwo(GetGPUWidth()) || !IsPowerOfTwo(GetGPUHeight());
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplingMode(), npot);
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapModeU(int32_t mode)
{
    if (m_TextureSettings.m_WrapU == mode)
        return;
    m_TextureSettings.m_WrapU = mode;
    ApplySettings();
}

void Texture::SetWrapModeV(int32_t mode)
{
    if (m_TextureSettings.m_WrapV == mode)
        return;
    m_TextureSettings.m_WrapV = mode;
    ApplySettings();
}

void Texture::SetWrapModeW(int32_t mode)
{
    if (m_TextureSettings.m_WrapW == mode)
        return;
    m_TextureSettings.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// ---- streamed pixel data ----

bool Texture::BeginAsyncStreamedUpload(int32_t mipsToSkip, bool notify)
{
    if (m_StreamData.path.empty())
        return false;
    if (m_UploadFence.command != nullptr && !AsyncUploadManager::IsFenceComplete(m_UploadFence))
        return false;
    m_AsyncUploadFinished.store(0, std::memory_order_release);
    m_UploadFence = QueueAsyncTextureLoad(*this, mipsToSkip, notify);
    return true;
}

bool Texture::IsAsyncUploadComplete() const
{
    return AsyncUploadManager::IsFenceComplete(m_UploadFence);
}

void Texture::OnAsyncUploadFinished()
{
    m_AsyncUploadFinished.store(1, std::memory_order_release);
    UploadSemaphore().Signal();
}

bool Texture::AwaitStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    TextureIdMap::Insert(m_TexID, this);
    if (m_UploadFence.command == nullptr)
    {
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.", GetInstanceID());
        return false;
    }
    if (AsyncUploadManager::IsFenceComplete(m_UploadFence))
        return true;
    const QualitySetting& level = GetCurrentQualitySetting();
    AsyncUploadSettings settings;
    settings.bufferSizeMB = level.asyncUploadBufferSize;
    settings.persistentBuffer = level.asyncUploadPersistentBuffer;
    SyncAsyncResourceUpload(m_UploadFence, settings);
    // The semaphore is shared by all textures: re-check our own flag after every wake-up.
    while (m_AsyncUploadFinished.load(std::memory_order_acquire) != 1)
        UploadSemaphore().WaitForSignal();
    return true;
}

void Texture::FillAsyncTextureLoadRequest(AsyncTextureLoadRequest& request, int32_t mipsToSkip, bool notify)
{
    const GLTextureSettings& s = m_TextureSettings;
    request.textureID = m_TexID;
    request.mainImage = AsyncTextureImage();
    request.secondImage = AsyncTextureImage();
    request.textureName = GetName();
    request.forcedFallbackFormat = m_ForcedFallbackFormat;
    request.dataWidth = static_cast<uint32_t>(GetDataWidth());
    request.dataHeight = static_cast<uint32_t>(GetDataHeight());
    request.mipBias = s.m_MipBias;
    request.settingsWord = (static_cast<uint32_t>(CountMipmaps()) & 0xFF) | ((static_cast<uint32_t>(s.m_Aniso) & 0x3F) << 8) |
                           ((static_cast<uint32_t>(GetDimension()) & 0xF) << 14) | ((static_cast<uint32_t>(m_LightmapFormat) & 0xF) << 18) |
                           ((static_cast<uint32_t>(s.m_FilterMode) & 0x7) << 22) | ((static_cast<uint32_t>(s.m_WrapU) & 0x3) << 25) |
                           ((static_cast<uint32_t>(s.m_WrapV) & 0x3) << 27) | ((static_cast<uint32_t>(s.m_WrapW) & 0x3) << 29);
    request.flags = static_cast<uint8_t>(GetActiveTextureColorSpace() & 0x3);
    if (m_DownscaleFallback)
        request.flags |= kAsyncTextureDownscaleFallback;
    request.mipsToSkip = mipsToSkip;
    request.textureToNotify = notify ? this : nullptr;
    FillAsyncLoadRequestForClass(request, mipsToSkip);
}

bool Texture::HasPersistentSource() const
{
    return IsPersistent() && GetPersistentManagerIfExists() != nullptr;
}

bool Texture::ReloadFromDisk(const void* data, bool readable)
{
    if (data != nullptr || readable)
        return false;
    const GLTextureSettings kept = m_TextureSettings;
    if (IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerIfExists())
            manager->ReloadFromDisk(*this);
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}

// ---- class-wide ----

Texture* Texture::FindTextureByID(TextureID id)
{
    return TextureIdMap::Find(id);
}

int32_t Texture::GetMasterTextureLimit()
{
    return g_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    if (limit == g_MasterTextureLimit)
        return;
    g_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<Texture>(), ids, false);
    dynamic_array<Texture*> reload(kMemTempAlloc);
    for (int32_t id : ids)
    {
        Texture* t = static_cast<Texture*>(Object::IDToPointerMaybeThreaded(id, false));
        if (t != nullptr && t->HasMipMap() && t->CanReloadPixels())
        {
            t->UnloadFromGfxDevice(false);
            reload.push_back(t);
        }
    }
    // The render thread must have let go of the old device textures before they are re-created.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->WaitOnCPUFence(device->InsertCPUFence());
    for (Texture* t : reload)
        t->UploadToGfxDevice();
    RefreshSpritesAfterTextureReload();
}

void Texture::SetForcedAnisoLimits(int32_t minimum, int32_t maximum)
{
    g_ForcedMinAniso = minimum;
    g_ForcedMaxAniso = maximum;
}

int32_t Texture::GetAnisoLimit()
{
    return g_AnisoMode;
}

void Texture::SetAnisoLimit(int32_t mode, bool force)
{
    if (mode == g_AnisoMode && !force)
        return;
    g_AnisoMode = mode;
    if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        SetGlobalAnisoLimits(g_ForcedMinAniso, g_ForcedMaxAniso);
    else
        SetGlobalAnisoLimits(1, g_ForcedMaxAniso);
    ForEachTexture(false, [](Texture& t, void*) { t.ApplySettings(); }, nullptr);
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    struct Args
    {
        bool unload, load, force;
    } args{unload, load, forceUnloadAll};
    ForEachTexture(true,
                   [](Texture& t, void* user) {
                       const Args& a = *static_cast<Args*>(user);
                       if (a.unload)
                           t.UnloadFromGfxDevice(a.force);
                       if (a.load)
                           t.UploadToGfxDevice();
                   },
                   &args);
    RefreshSpritesAfterTextureReload();
}
