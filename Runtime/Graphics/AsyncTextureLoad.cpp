#include "Runtime/Graphics/AsyncTextureLoad.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/CrunchedTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/TextureImageCopy.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct PendingTextureDeletion
{
    AsyncUploadFence fence;
    TextureID first = 0;
    TextureID second = 0;
};

// Pools of records that live until shutdown (the manager may still hold pointers to them).
template<class T>
struct RecordPool
{
    Mutex lock;
    dynamic_array<T*> free{kMemTexture};
    dynamic_array<T*> all{kMemTexture};

    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            T* r = new T();
            all.push_back(r);
            free.push_back(r);
        }
    }
    T* Pop()
    {
        Mutex::AutoLock l(lock);
        if (free.empty())
        {
            T* r = new T();
            all.push_back(r);
            return r;
        }
        T* r = free.back();
        free.pop_back();
        return r;
    }
    void Push(T* r)
    {
        Mutex::AutoLock l(lock);
        free.push_back(r);
    }
    void Clear()
    {
        Mutex::AutoLock l(lock);
        for (T* r : all)
            delete r;
        all.clear();
        free.clear();
    }
};

RecordPool<AsyncTextureLoadRequest>& Requests()
{
    static RecordPool<AsyncTextureLoadRequest> pool;
    return pool;
}

RecordPool<PendingTextureDeletion>& Deletions()
{
    static RecordPool<PendingTextureDeletion> pool;
    return pool;
}

bool IsCrunched(TextureFormat f)
{
    return f == kTexFormatDXT1Crunched || f == kTexFormatDXT5Crunched || f == kTexFormatETC_RGB4Crunched || f == kTexFormatETC2_RGBA8Crunched;
}

uint32_t RequestPadding(TextureFormat f)
{
    return IsAnyCompressedTextureFormat(f) ? 0u : GetBytesFromTextureFormat(f);
}

bool IsPOTRequest(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t RequestLevelSize(int w, int h, int f) { return static_cast<uint32_t>(ComputeTextureSize(w, h, f)); }

void ReturnRequest(AsyncTextureLoadRequest* r)
{
    r->filePath.clear();
    r->textureName.clear();
    r->textureToNotify = nullptr;
    Requests().Push(r);
}

GLTextureSettings SettingsOf(const AsyncTextureLoadRequest& r)
{
    GLTextureSettings s;
    s.Reset();
    s.m_Aniso = static_cast<int32_t>((r.settingsWord >> 8) & 0x3F);
    s.m_FilterMode = static_cast<int32_t>((r.settingsWord >> 22) & 0x7);
    s.m_WrapU = static_cast<int32_t>((r.settingsWord >> 25) & 0x3);
    s.m_WrapV = static_cast<int32_t>((r.settingsWord >> 27) & 0x3);
    s.m_WrapW = static_cast<int32_t>((r.settingsWord >> 29) & 0x3);
    s.m_MipBias = r.mipBias;
    return s;
}

// Kind 1: the data decoded or padded to the device size.
void ConversionJob(void* userData)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(userData);
    const uint8_t* data = r.transcodedData != nullptr ? r.transcodedData : r.stagingData;
    const TextureImageLayout from{const_cast<uint8_t*>(data), r.bytesPerImage, (int32_t)r.width, (int32_t)r.height, r.format, (int32_t)r.imageCount,
                                  (int32_t)r.MipCount()};
    const TextureImageLayout main{r.mainImage.data, r.mainImage.imageSize, (int32_t)r.mainImage.width, (int32_t)r.mainImage.height,
                                  r.mainImage.format, (int32_t)r.mainImage.imageCount, (int32_t)r.mainImage.mipCount};
    const TextureImageLayout second{r.secondImage.data, r.secondImage.imageSize, (int32_t)r.secondImage.width, (int32_t)r.secondImage.height,
                                    r.secondImage.format, (int32_t)r.secondImage.imageCount, (int32_t)r.secondImage.mipCount};
    if (r.width == 0 || r.height == 0)
        return;
    for (uint32_t i = 0; i < r.imageCount; ++i)
        for (uint32_t j = 0; j < r.MipCount(); ++j)
        {
            if (r.Usage() != 6)
                CopyImageDataMip(from, main, (int32_t)i, (int32_t)j, false, true);
            CopyImageDataMip(from, second, (int32_t)i, (int32_t)j, true, false);
        }
}

// Kind 3: each face keeps only its smaller levels, moved together into the extra area.
void CubeRelayoutJob(void* userData)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(userData);
    int w = (int)r.width, h = (int)r.height, skip = 0;
    uint32_t bytes = 0;
    ComputeTextureMipSkipAndSize(r.mipsToSkip, r.format, (int)r.MipCount(), bytes, w, h, skip, false, &RequestLevelSize);
    const uint64_t n = ComputeMipChainSize(w, h, r.format, (int)r.MipCount() - skip);
    const uint64_t stride = r.bytesPerImage / 6;
    const uint8_t* source = r.transcodedData != nullptr ? r.transcodedData : r.stagingData;
    uint8_t* extra = r.stagingData + r.bytesPerImage * r.imageCount;
    for (int face = 0; face < 6; ++face)
        std::memmove(extra + face * n, source + face * stride + (stride - n), n);
    r.stagingData = extra;
    if (r.transcodedData != nullptr)
        FreeWithLabel(r.transcodedData, kMemTempAlloc);
    r.transcodedData = nullptr;
    r.width = (uint32_t)w;
    r.height = (uint32_t)h;
    r.SetMipCount(r.MipCount() - (uint32_t)skip);
    r.bytesPerImage = 6 * n;
    r.faceSize = n;
}

// Kind 2: the crunched payload transcoded to its block format.
void CrunchJob(void* userData)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(userData);
    int w = (int)r.width, h = (int)r.height, skip = 0;
    uint32_t bytes = 0;
    ComputeTextureMipSkipAndSize(r.mipsToSkip, r.format, (int)r.MipCount(), bytes, w, h, skip, false, nullptr);
    uint32_t size = static_cast<uint32_t>(r.bytesPerImage);
    TextureFormat format = r.format;
    const int32_t faces = r.Dimension() == kTexDimCube ? 6 : 1;
    uint8_t* decoded = DecrunchTexture(r.stagingData, size, format, (int)r.MipCount(), (int)r.width, (int)r.height, faces, kMemTempAlloc, skip);
    if (decoded == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    r.transcodedData = decoded;
    r.format = format;
    r.bytesPerImage = size;
    if (faces == 6)
        r.faceSize = size / 6;
    if (skip > 0)
    {
        r.width = std::max(r.width >> skip, 1u);
        r.height = std::max(r.height >> skip, 1u);
        r.dataWidth = std::max(r.dataWidth >> skip, 1u);
        r.dataHeight = std::max(r.dataHeight >> skip, 1u);
        r.SetMipCount(r.MipCount() - (uint32_t)skip);
    }
}

JobFence TextureReadDone(bool success, const AsyncUploadCallbackData& data)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(data.userData);
    r.stagingData = data.stagingBlock;
    r.totalSize = data.readSize + data.extraSize;
    if (r.textureToNotify != nullptr)
        r.textureToNotify->OnAsyncUploadFinished();
    if (!success)
    {
        ErrorString(FormatString("async texture load: failed to load %s from %s\n", r.textureName.c_str(), r.filePath.c_str()).c_str());
        ReturnRequest(&r);
        return JobFence();
    }
    if ((r.flags & kAsyncTextureConvertOnCPU) != 0 && r.stagingData != nullptr)
    {
        r.mainImage.data = r.stagingData + r.payloadEnd;
        r.secondImage.data = r.stagingData + r.secondImageOffset;
    }
    if (r.jobKind == 0)
    {
        if ((r.flags & kAsyncTextureConvertOnCPU) != 0)
            r.jobKind = 1;
        else if (r.Dimension() == kTexDimCube && r.mipsToSkip > 0 && !IsCrunched(r.format))
            r.jobKind = 3;
        else if (IsCrunched(r.format))
            r.jobKind = 2;
    }
    JobFunc job = r.jobKind == 1 ? &ConversionJob : r.jobKind == 3 ? &CubeRelayoutJob : r.jobKind == 2 ? &CrunchJob : nullptr;
    if (job == nullptr)
        return JobFence();
    if (GetJobWorkerCount() == 0)
    {
        job(&r);
        return JobFence();
    }
    JobFence fence;
    ScheduleJob(fence, job, &r, 0);
    return fence;
}

void ApplyRequestSettings(const AsyncTextureLoadRequest& r, const GLTextureSettings& s, TextureID id, bool npot)
{
    s.Apply(id, r.Dimension(), (r.flags & kAsyncTextureHasMipMaps) != 0, r.flags & kAsyncTextureColorSpaceMask, 2, npot);
}

bool Upload2D(GfxDevice& device, const AsyncTextureLoadRequest& r, TextureID id, const AsyncTextureImage& image, const uint8_t* data, uint64_t size,
              uint32_t width, uint32_t height, bool padded)
{
    device.DeleteTexture(id);
    Texture2DUploadRequest u;
    u.texture = id;
    u.data = data;
    u.size = size;
    u.width = (int32_t)width;
    u.height = (int32_t)height;
    u.mipCount = (int32_t)r.MipCount();
    u.mipsAlreadySkipped = r.mipsToSkip;
    u.format = image.format != kTexFormatNone ? image.format : r.format;
    u.uploadFlags = 0;
    u.usage = r.Usage();
    u.colorSpace = r.flags & kAsyncTextureColorSpaceMask;
    u.masterTextureLimit = Texture::GetMasterTextureLimit();
    u.padded = padded;
    return UploadTexture2DData(u);
}

int TextureUpload(GfxDevice& device, const AsyncUploadCallbackData& data)
{
    AsyncTextureLoadRequest& r = *static_cast<AsyncTextureLoadRequest*>(data.userData);
    GLTextureSettings settings = SettingsOf(r);
    settings.CheckFilterSupport(r.format);
    const GraphicsFormat gf = GetGraphicsFormat(r.format, (r.flags & kAsyncTextureColorSpaceMask) == 1);
    const uint8_t* source = r.transcodedData != nullptr ? r.transcodedData : r.stagingData;
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool ok = true;
    switch (r.Dimension())
    {
        case kTexDim2D:
            if ((r.flags & kAsyncTextureConvertOnCPU) != 0)
            {
                if (r.Usage() == 6)
                {
                    ok = Upload2D(device, r, r.textureID, r.secondImage, r.secondImage.data, r.secondImage.imageSize, r.secondImage.width,
                                  r.secondImage.height, r.width < r.secondImage.width || r.height < r.secondImage.height);
                    ApplyRequestSettings(r, settings, r.textureID, !IsPOTRequest(r.secondImage.width) || !IsPOTRequest(r.secondImage.height));
                    break;
                }
                ok = Upload2D(device, r, r.textureID, r.mainImage, r.mainImage.data, r.mainImage.imageSize, r.mainImage.width, r.mainImage.height,
                              r.width < r.mainImage.width || r.height < r.mainImage.height);
                ApplyRequestSettings(r, settings, r.textureID, !IsPOTRequest(r.mainImage.width) || !IsPOTRequest(r.mainImage.height));
                if ((r.flags & kAsyncTextureUploadSecond) != 0)
                {
                    ok = Upload2D(device, r, r.secondTextureID, r.secondImage, r.secondImage.data, r.secondImage.imageSize, r.secondImage.width,
                                  r.secondImage.height, r.width < r.secondImage.width || r.height < r.secondImage.height) &&
                         ok;
                    ApplyRequestSettings(r, settings, r.secondTextureID, !IsPOTRequest(r.secondImage.width) || !IsPOTRequest(r.secondImage.height));
                }
            }
            else
            {
                const bool npot = !IsPOTRequest(r.width) || !IsPOTRequest(r.height);
                ok = Upload2D(device, r, r.textureID, r.mainImage, source, r.bytesPerImage, r.width, r.height, false);
                ApplyRequestSettings(r, settings, r.textureID, npot);
                if ((r.flags & kAsyncTextureUploadSecond) != 0)
                {
                    ok = Upload2D(device, r, r.secondTextureID, r.mainImage, source, r.bytesPerImage, r.width, r.height, false) && ok;
                    ApplyRequestSettings(r, settings, r.secondTextureID, npot);
                }
            }
            break;
        case kTexDim3D:
            if (caps.has3DTextures)
            {
                device.UploadTexture3D(r.textureID, source, r.bytesPerImage, (int)r.width, (int)r.height, (int)r.depth, gf, (int)r.MipCount(), 0);
                ApplyRequestSettings(r, settings, r.textureID, false);
            }
            break;
        case kTexDimCube:
            device.DeleteTexture(r.textureID);
            ok = UploadCubemapFaces(r.textureID, source, r.bytesPerImage, r.faceSize, (int)r.width, (int)r.height, (int)r.MipCount(), gf, 0);
            ApplyRequestSettings(r, settings, r.textureID, false);
            break;
        case kTexDim2DArray:
            if ((caps.shaderCaps & kShaderCaps2DArray) != 0)
            {
                device.UploadTexture2DArray(r.textureID, source, r.elementSize, (int)r.width, (int)r.height, (int)r.depth, gf, (int)r.MipCount(), 0);
                ApplyRequestSettings(r, settings, r.textureID, false);
            }
            break;
        case kTexDimCubeArray:
            if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
            {
                device.UploadTextureCubeArray(r.textureID, source, r.elementSize, (int)r.width, (int)r.cubeCount, gf, (int)r.MipCount(), 0);
                ApplyRequestSettings(r, settings, r.textureID, false);
            }
            break;
        default:
            ok = false;
            break;
    }
    if (r.transcodedData != nullptr)
        FreeWithLabel(r.transcodedData, kMemTempAlloc);
    r.transcodedData = nullptr;
    if (!ok)
        ErrorString("AsyncResourceUpload failed.");
    if (!r.textureName.empty())
        device.SetTextureName(r.textureID, r.textureName.c_str());
    ReturnRequest(&r);
    return 0;
}

int DeletionUpload(GfxDevice& device, const AsyncUploadCallbackData& data)
{
    PendingTextureDeletion* d = static_cast<PendingTextureDeletion*>(data.userData);
    if (d->fence.command != nullptr && !AsyncUploadManager::IsFenceComplete(d->fence))
        return 2;
    if (d->first != 0)
        device.DeleteTexture(d->first);
    if (d->second != 0)
        device.DeleteTexture(d->second);
    Deletions().Push(d);
    return 0;
}
} // namespace

core::string ResolveStreamedTexturePath(const core::string& path)
{
    // Stored data names files next to it: nothing absolute, nothing that climbs out.
    const char* p = path.c_str();
    if (p[0] == 0 || p[0] == '/' || p[0] == '\\')
        return core::string();
    while (*p != 0)
    {
        const char* end = p;
        while (*end != 0 && *end != '/' && *end != '\\')
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return core::string();
        p = *end != 0 ? end + 1 : end;
    }
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->ToAbsolutePath(path.c_str()) : path;
}

AsyncUploadFence QueueAsyncTextureLoad(Texture& texture, int32_t mipsToSkip, bool notify)
{
    AsyncUploadManager* manager = AsyncUploadManager::Get();
    if (manager == nullptr)
        return AsyncUploadFence();
    AsyncTextureLoadRequest* r = Requests().Pop();
    *r = AsyncTextureLoadRequest();
    texture.FillAsyncTextureLoadRequest(*r, mipsToSkip, notify);
    const uint64_t readSize = r->bytesPerImage * r->imageCount;
    uint64_t total = readSize + RequestPadding(r->format);
    r->payloadEnd = static_cast<uint32_t>(total);
    if ((r->flags & kAsyncTextureConvertOnCPU) != 0)
    {
        total += r->mainImage.imageSize * r->mainImage.imageCount + RequestPadding(r->mainImage.format);
        r->secondImageOffset = static_cast<uint32_t>(total);
        total += r->secondImage.imageSize * r->secondImage.imageCount + RequestPadding(r->secondImage.format);
    }
    else if (r->Dimension() == kTexDimCube && r->mipsToSkip > 0)
    {
        int w = (int)r->width, h = (int)r->height, skip = 0;
        uint32_t bytes = 0;
        ComputeTextureMipSkipAndSize(r->mipsToSkip, r->format, (int)r->MipCount(), bytes, w, h, skip, false, &RequestLevelSize);
        total += 6 * ComputeMipChainSize(w, h, r->format, (int)r->MipCount() - skip);
    }
    total = (total + 3) & ~uint64_t(3);
    if (total > 0x7FFFFFFFull || readSize > 0x7FFFFFFFull)
    {
        ErrorString(FormatString("async texture load: failed to load %s from %s\n", r->textureName.c_str(), r->filePath.c_str()).c_str());
        if (r->textureToNotify != nullptr)
            r->textureToNotify->OnAsyncUploadFinished();
        ReturnRequest(r);
        return AsyncUploadFence();
    }
    AsyncUploadClient client;
    client.readCallback = &TextureReadDone;
    client.uploadCallback = &TextureUpload;
    client.userData = r;
    return manager->QueueUploadCommand(r->filePath.c_str(), r->fileOffset, static_cast<uint32_t>(readSize), static_cast<uint32_t>(total - readSize),
                                       client);
}

void QueueTextureDeletionAfter(TextureID texture, TextureID secondTexture, const AsyncUploadFence& fence)
{
    AsyncUploadManager* manager = AsyncUploadManager::Get();
    if (manager == nullptr)
        return;
    PendingTextureDeletion* d = Deletions().Pop();
    d->fence = fence;
    d->first = texture;
    d->second = secondTexture;
    AsyncUploadClient client;
    client.uploadCallback = &DeletionUpload;
    client.userData = d;
    manager->QueueUploadCommand(nullptr, 0, 0, 0, client);
}

void InitializeAsyncTextureLoadPools()
{
    Requests().Fill(32);
    Deletions().Fill(32);
}

void CleanupAsyncTextureLoadPools()
{
    Requests().Clear();
    Deletions().Clear();
}
