#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceDynamicGeometry.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxSharedObjects.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
GfxDevice* g_GfxDevice = nullptr;
GfxDevice* g_RealGfxDevice = nullptr;
ThreadId g_RealDeviceThread = CurrentThread::GetID();
GfxThreadingMode g_ThreadingMode = GfxThreadingMode::Direct;
GpuProgramFactory g_GpuProgramFactory = nullptr;

// Texture identifiers: base 11 plus an index; released indices wait until more than 1024 of them are
// queued, so a stale identifier is not reused while something may still name it.
struct TextureIDGenerator
{
    static constexpr uint32_t kBase = 11;
    static constexpr size_t kReuseThreshold = 1024;
    std::mutex lock;
    std::deque<uint32_t> released;
    uint32_t next = 0;
};

TextureIDGenerator& GetTextureIDGenerator()
{
    static TextureIDGenerator generator;
    return generator;
}

std::atomic<uint32_t> g_ResourceIDCounter{0};

// Texture identifier -> native resource, in pages of 1024 entries created on first write.
constexpr uint32_t kResourcePageSize = 1024;
constexpr uint32_t kResourcePageCount = 1024;
constexpr uint32_t kMaxResourceID = kResourcePageSize * kResourcePageCount - 1;
// Pages are published once with release ordering and read without a lock; stores (and the
// creation of a missing page) are serialised so two threads never make the same page twice.
std::atomic<std::atomic<intptr_t>*> g_ResourcePages[kResourcePageCount] = {};
std::mutex g_ResourceStoreLock;

std::atomic<intptr_t>* ResourcePage(TextureID id)
{
    return g_ResourcePages[id / kResourcePageSize].load(std::memory_order_acquire);
}

bool CheckResourceID(TextureID id, const char* where)
{
    if (id <= kMaxResourceID)
        return true;
    char message[160];
    std::snprintf(message, sizeof message, "Resource ID out of range in %s: %u (max is %u)", where, id, kMaxResourceID);
    ErrorString(message);
    return false;
}

// Stereo matrix kind -> slot of the per-eye store; -1 for kinds that cannot be set.
int StereoSlotForKind(int kind)
{
    switch (kind)
    {
        case kStereoMatrixProjection: return 0;
        case kStereoMatrixView: return 1;
        case kStereoMatrixWorldToCamera: return 3;
        case kStereoMatrixCameraToWorld: return 4;
        case kStereoMatrixCameraProjection: return 5;
        case kStereoMatrixCameraInvProjection: return 6;
        default: return -1;
    }
}
constexpr int kStereoViewProjectionSlot = 2;

int StereoEyeIndex(int eye)
{
    return eye == 1 ? 1 : 0;
}

} // namespace

void RenderSurfaceBaseInit(RenderSurfaceBase& surface, bool isColor)
{
    std::memset(static_cast<void*>(&surface), 0, sizeof surface);
    surface.samples = 1;
    surface.isColor = isColor ? 1 : 0;
}

// ---- construction ----

GfxDevice::GfxDevice(MemLabelId label)
    : m_Label(label), m_Callbacks(label), m_OwnedTextureIDs(label)
{
    m_Stereo.impl = &m_DefaultStereoImpl;
    for (int eye = 0; eye < 2; ++eye)
        for (int slot = 0; slot < SinglePassStereoSupport::kSlotCount; ++slot)
            m_Stereo.eyeMatrices[eye][slot].SetIdentity();
    m_BuiltinParamValues.changed = 0;
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    const GfxShaderPropertyServices& services = GetGfxShaderPropertyServices();
    for (int i = 0; i < 8; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "_VivovFBInput%d", i);
        m_FBInputPropertyIDs[i] = services.propertyToID != nullptr ? services.propertyToID(name) : -1;
    }
    RenderSurfaceBaseInit(m_BackBufferColor, true);
    RenderSurfaceBaseInit(m_BackBufferDepth, false);
    m_BackBufferColor.isBackBuffer = 1;
    m_BackBufferDepth.isBackBuffer = 1;
    m_BufferListHead.prev = &m_BufferListHead;
    m_BufferListHead.next = &m_BufferListHead;
    m_Stereo.device = this;
}

GfxDevice::~GfxDevice()
{
    ::InstallDynamicVBO(*this, nullptr, nullptr);
    for (TextureID id : m_OwnedTextureIDs)
        ::FreeTextureID(id);
    m_OwnedTextureIDs.clear();
    // Back ends release the shared buffers through their own DeleteBuffer before this runs; what is
    // left was made by the base's CreateBuffer.
    ReleaseDeviceBuffers();
    // Buffers a back end forgot to delete stay its memory; only the list is let go here.
    m_BufferListHead.prev = &m_BufferListHead;
    m_BufferListHead.next = &m_BufferListHead;
}

namespace
{
struct InstalledDynamicVBO
{
    DynamicVBO* vbo;
    void (*deleter)(DynamicVBO*);
};
// With a render thread, the main thread asks for the client's DynamicVBO while the render thread
// asks for the real device's: the table takes a lock.
std::mutex g_DynamicVBOLock;
std::unordered_map<const GfxDevice*, InstalledDynamicVBO>& DynamicVBOTable()
{
    static std::unordered_map<const GfxDevice*, InstalledDynamicVBO> s_Table;
    return s_Table;
}
} // namespace

DynamicVBO* GetInstalledDynamicVBO(const GfxDevice& device)
{
    std::lock_guard<std::mutex> guard(g_DynamicVBOLock);
    auto found = DynamicVBOTable().find(&device);
    return found != DynamicVBOTable().end() ? found->second.vbo : nullptr;
}

void InstallDynamicVBO(GfxDevice& device, DynamicVBO* vbo, void (*deleter)(DynamicVBO*))
{
    InstalledDynamicVBO previous = {nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(g_DynamicVBOLock);
        auto& table = DynamicVBOTable();
        auto found = table.find(&device);
        if (found != table.end())
        {
            previous = found->second;
            table.erase(found);
        }
        if (vbo != nullptr)
            table[&device] = {vbo, deleter};
    }
    if (previous.vbo != nullptr && previous.deleter != nullptr)
        previous.deleter(previous.vbo);
}

DynamicVBO& GetOrMakeDynamicVBO(GfxDevice& device, DynamicVBO* (*make)(GfxDevice&), void (*deleter)(DynamicVBO*))
{
    std::lock_guard<std::mutex> guard(g_DynamicVBOLock);
    InstalledDynamicVBO& entry = DynamicVBOTable()[&device];
    if (entry.vbo == nullptr)
        entry = {make(device), deleter};
    return *entry.vbo;
}

// ---- state ----

void GfxDevice::InvalidateState()
{
    m_UserBackface = false;
    m_ForceCullMode = -1;
    m_StateChanged = true;
    m_ImmediateVertex = ImmediateVertexState();
}

void GfxDevice::SetActiveTier(int tier)
{
    GetGraphicsCaps().activeTier = tier;
}

void GfxDevice::SetUserBackfaceMode(bool enable)
{
    m_UserBackface = enable;
    m_StateChanged = true;
}

void GfxDevice::SetForceCullMode(int mode)
{
    m_ForceCullMode = mode;
    m_StateChanged = true;
}

void GfxDevice::SetUserDepthBias(float bias, float slopeBias)
{
    m_UserDepthBias = bias;
    m_UserSlopeDepthBias = slopeBias;
    m_StateChanged = true;
}

// ---- transforms ----

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    SetOddNegativeScale((transformType & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldChanged = 1;
    m_WorldMatrix = matrix;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldChanged = 1;
    BuiltinShaderParamValues& b = m_BuiltinParamValues;
    b.changed = 1;
    b.matrices[kShaderMatView] = matrix;
    Matrix4x4f inverse;
    if (!InvertMatrix3DAffine(matrix, inverse))
        inverse.SetIdentity();
    b.matrices[kShaderMatInvView] = inverse;
    m_WorldMatrix.SetIdentity();
    MultiplyMatrices4x4(b.matrices[kShaderMatProj], b.matrices[kShaderMatView], b.matrices[kShaderMatViewProj]);
    m_MatricesChanged |= 1;
    if (m_Stereo.stereoActive)
    {
        SetStereoMatrix(0, kStereoMatrixView, matrix);
        SetStereoMatrix(1, kStereoMatrixView, matrix);
    }
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& b = m_BuiltinParamValues;
    b.changed = 1;
    b.matrices[kShaderMatProj] = matrix;
    GfxDevice* real = g_RealGfxDevice != nullptr ? g_RealGfxDevice : this;
    real->CalculateDeviceProjectionMatrix(b.matrices[kShaderMatProj], GetGraphicsCaps().usesOpenGLDepthRange, m_InvertProjection);
    m_ProjectionMatrix = matrix;
    m_MatricesChanged |= 2;
    if (m_Stereo.stereoActive)
    {
        SetStereoMatrix(0, kStereoMatrixProjection, matrix);
        SetStereoMatrix(1, kStereoMatrixProjection, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    BuiltinShaderParamValues& b = m_BuiltinParamValues;
    b.changed = 1;
    MultiplyMatrices4x4(b.matrices[kShaderMatProj], b.matrices[kShaderMatView], b.matrices[kShaderMatViewProj]);
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_WorldChanged)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatView], m_WorldMatrix, m_WorldViewMatrix);
        m_WorldChanged = 0;
    }
    return m_WorldViewMatrix;
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool minusOneToOneZ, bool invertY) const
{
    const bool reversed = GetGraphicsCaps().usesReversedZBuffer != 0;
    if (minusOneToOneZ)
    {
        if (reversed)
        {
            for (int k : {2, 6, 10, 14})
                m[k] = -m[k];
        }
        return;
    }
    if (invertY)
    {
        for (int k : {1, 5, 9, 13})
            m[k] = -m[k];
    }
    const float s = reversed ? -0.5f : 0.5f;
    for (int k : {2, 6, 10, 14})
        m[k] = s * m[k] + 0.5f * m[k + 1];
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjection)
        return;
    m_InvertProjection = invert;
    m_StateChanged = true;
    BuiltinShaderParamValues& b = m_BuiltinParamValues;
    b.vectors[kShaderVecProjectionParams].x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = b.matrices[kShaderMatProj];
    for (int k : {1, 5, 9, 13})
        projection[k] = -projection[k];
    m_MatricesChanged |= 2;
    b.changed = 1;
    MultiplyMatrices4x4(projection, b.matrices[kShaderMatView], b.matrices[kShaderMatViewProj]);
}

// ---- stereo ----

namespace
{
// Offset of a slot's matrix in a stereo globals block (eye 0); -1 for slots the block lacks.
int GlobalsOffsetOfSlot(int slot)
{
    switch (slot)
    {
        case 0: return 0;    // projection
        case 1: return 128;  // view (its inverse follows at 256)
        case 2: return 384;  // view-projection
        case 3: return 768;  // kind 4
        case 4: return 896;  // kind 5 (translation at 1024)
        case 5: return 512;  // kind 16
        case 6: return 640;  // kind 17
        default: return -1;
    }
}
} // namespace

void GfxDevice::StoreEyeMatrix(int eye, int slot, const Matrix4x4f& matrix)
{
    int e = StereoEyeIndex(eye);
    m_Stereo.eyeMatrices[e][slot] = matrix;
    // Eyes 0 and 1 write the side-by-side block, eye 2 (both eyes together) block 0.
    const int block = eye == 2 ? 0 : 1;
    const int base = GlobalsOffsetOfSlot(slot);
    if (base < 0)
        return;
    uint8_t* globals = m_Stereo.globals[block];
    const uint32_t offset = static_cast<uint32_t>(base + e * 64);
    std::memcpy(globals + offset, matrix.GetPtr(), 64);
    m_Stereo.impl->StereoSetConstantMatrix(block, offset, matrix);
    if (slot == 1)
    {
        Matrix4x4f inverse;
        InvertMatrix4x4Full(matrix, inverse);
        std::memcpy(globals + 256 + e * 64, inverse.GetPtr(), 64);
        m_Stereo.impl->StereoSetConstantMatrix(block, static_cast<uint32_t>(256 + e * 64), inverse);
    }
    else if (slot == 4)
    {
        const float translation[4] = {matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f};
        std::memcpy(globals + 1024 + e * 16, translation, 16);
        m_Stereo.impl->StereoSetConstantVector(block, static_cast<uint32_t>(1024 + e * 16), translation);
    }
}

void GfxDevice::UpdateStereoViewProjection(int eye)
{
    int e = StereoEyeIndex(eye);
    Matrix4x4f vp;
    MultiplyMatrices4x4(m_Stereo.eyeMatrices[e][0], m_Stereo.eyeMatrices[e][1], vp);
    StoreEyeMatrix(eye == 2 ? 2 : e, kStereoViewProjectionSlot, vp);
}

void GfxDevice::InitializeSinglePassStereo(ISinglePassStereoImpl* impl, bool perEyeIndexBuffers)
{
    if (impl != nullptr)
        m_Stereo.impl = impl;
    const float both[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float left[4] = {0.5f, 1.0f, 0.0f, 0.0f};
    const float right[4] = {0.5f, 1.0f, 0.5f, 0.0f};
    std::memcpy(m_Stereo.globals[0] + 1056, both, 16);
    std::memcpy(m_Stereo.globals[0] + 1072, both, 16);
    std::memcpy(m_Stereo.globals[1] + 1056, left, 16);
    std::memcpy(m_Stereo.globals[1] + 1072, right, 16);
    const GfxShaderPropertyServices& services = GetGfxShaderPropertyServices();
    auto nameID = [&](const char* name) { return services.propertyToID != nullptr ? services.propertyToID(name) : -1; };
    const int globals = nameID("VivovStereoGlobals");
    const int globalsLeftRight = nameID("VivovStereoGlobals_LeftRight");
    m_Stereo.impl->StereoCreateConstantBuffer(0, globals, SinglePassStereoSupport::kGlobalsSize, m_Stereo.globals[0]);
    m_Stereo.impl->StereoCreateConstantBuffer(1, globalsLeftRight, SinglePassStereoSupport::kGlobalsSize, m_Stereo.globals[1]);
    SetStereoConstantBuffers(globalsLeftRight, globalsLeftRight, globals, SinglePassStereoSupport::kGlobalsSize);
    if (perEyeIndexBuffers)
    {
        const float zeros[8] = {};
        const float leftRight[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        const int indices = nameID("VivovStereoEyeIndices");
        const int indicesLeftRight = nameID("VivovStereoEyeIndices_LeftRight");
        m_Stereo.impl->StereoCreateConstantBuffer(2, indices, 32, zeros);
        m_Stereo.impl->StereoCreateConstantBuffer(3, indicesLeftRight, 32, leftRight);
        SetStereoConstantBuffers(indicesLeftRight, indicesLeftRight, indices, 32);
    }
    else if (m_Renderer != 21)
    {
        const int32_t zero[4] = {0, 0, 0, 0};
        const int32_t one[4] = {1, 0, 0, 0};
        const int eyeIndex = nameID("VivovStereoEyeIndex");
        const int eyeLeft = nameID("VivovEyeIndex_Left");
        const int eyeRight = nameID("VivovEyeIndex_Right");
        m_Stereo.impl->StereoCreateConstantBuffer(2, eyeIndex, 16, zero);
        m_Stereo.impl->StereoCreateConstantBuffer(3, eyeLeft, 16, zero);
        m_Stereo.impl->StereoCreateConstantBuffer(4, eyeRight, 16, one);
        SetStereoConstantBuffers(eyeLeft, eyeRight, eyeIndex, 16);
    }
    SetSinglePassStereo(kSinglePassStereoNone);
    m_Stereo.currentEye = 2;
    SetStereoTargetEyeMask(3);
    m_Stereo.globalsSaved = false;
}

void GfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    int slot = StereoSlotForKind(kind);
    if (slot < 0)
    {
        ErrorString("Trying to set an unsupported stereo matrix.");
        ErrorString("Invalid param to SetStereoMatrix()");
        return;
    }
    Matrix4x4f stored = matrix;
    if (kind == kStereoMatrixProjection)
        CalculateDeviceProjectionMatrix(stored, GetGraphicsCaps().usesOpenGLDepthRange, m_InvertProjection);
    StoreEyeMatrix(eye, slot, stored);
    // Both eyes together with a shared view: the view is each eye's view too.
    if (eye == 2 && kind == kStereoMatrixView && m_Stereo.sharedView)
        for (int e = 0; e < 2; ++e)
        {
            StoreEyeMatrix(e, slot, stored);
            UpdateStereoViewProjection(e);
        }
}

void GfxDevice::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    int slot = kind == kStereoMatrixViewProjection ? kStereoViewProjectionSlot : StereoSlotForKind(kind);
    if (slot < 0)
    {
        ErrorString("Trying to get an unsupported stereo matrix.");
        return;
    }
    out = m_Stereo.eyeMatrices[StereoEyeIndex(eye)][slot];
}

void GfxDevice::SetStereoViewport(int eye, const GfxRectInt& rect)
{
    m_Stereo.viewports[StereoEyeIndex(eye)] = rect;
    if (m_SinglePassStereo == kSinglePassStereoSideBySide && eye == m_Stereo.currentEye)
        m_Stereo.impl->StereoSetViewport(rect);
}

void GfxDevice::SetStereoScissorRects(const GfxRectInt rects[2])
{
    m_Stereo.impl->StereoEnableScissor(rects);
    m_Stereo.scissorRects[0] = rects[0];
    m_Stereo.scissorRects[1] = rects[1];
    m_Stereo.impl->StereoSetScissorRect(m_Stereo.scissorRects[StereoEyeIndex(m_Stereo.currentEye)]);
}

void GfxDevice::SetStereoTargetEyeMask(uint32_t mask)
{
    m_StereoEyeMask = mask;
    m_StateChanged = true;
}

void GfxDevice::SaveStereoMatrices()
{
    std::memcpy(m_Stereo.savedMatrices, m_Stereo.eyeMatrices, sizeof m_Stereo.savedMatrices);
    m_Stereo.saved = true;
    std::memcpy(m_Stereo.savedGlobals, m_Stereo.globals[1], sizeof m_Stereo.savedGlobals);
    m_Stereo.globalsSaved = true;
}

void GfxDevice::RestoreStereoMatrices()
{
    std::memcpy(m_Stereo.eyeMatrices, m_Stereo.savedMatrices, sizeof m_Stereo.eyeMatrices);
    m_Stereo.saved = false;
    if (m_Stereo.globalsSaved)
    {
        // The side-by-side block comes back whole.
        std::memcpy(m_Stereo.globals[1], m_Stereo.savedGlobals, sizeof m_Stereo.savedGlobals);
        m_Stereo.impl->StereoUpdateConstantBuffer(1, m_Stereo.globals[1]);
        m_Stereo.globalsSaved = false;
    }
}

void GfxDevice::SetSinglePassStereo(uint32_t mode)
{
    if (mode == m_SinglePassStereo)
        return;
    if (m_SinglePassStereo == kSinglePassStereoSideBySide)
        m_Stereo.impl->StereoSetViewport(GetMonoViewport());
    else if (mode == kSinglePassStereoSideBySide)
        m_Stereo.impl->StereoSetViewport(m_Stereo.viewports[0]);
    m_Stereo.currentEye = mode == kSinglePassStereoNone ? 2 : 0;
    m_SinglePassStereo = mode;
    m_StateChanged = true;
}

bool GfxDevice::IsEyeEnabledForDraw(int eye, uint32_t eyeMask, bool swapEyes) const
{
    if (m_SinglePassStereo != kSinglePassStereoSideBySide)
        return true;
    int e = eye;
    if (swapEyes)
        e = 1 - e;
    uint32_t bit = e == 0 ? 1u : 2u;
    return (eyeMask & bit) != 0;
}

void GfxDevice::SetSinglePassStereoImpl(ISinglePassStereoImpl* impl)
{
    m_Stereo.impl = impl != nullptr ? impl : &m_DefaultStereoImpl;
}

// ---- programs and constant buffers ----

GpuProgram* GfxDevice::CreateGpuProgram(ShaderType type, const ShaderProgramSource& source, GpuProgramStatus& status)
{
    return g_GpuProgramFactory != nullptr ? g_GpuProgramFactory(type, source, status) : nullptr;
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // Every program creator makes its programs with plain new (GLSL, Metal and test creators alike),
    // so they go back the same way; a labelled free would find no owner and leak them.
    delete program;
}

void GfxDevice::AllocateConstantBufferData(void** blocks, const uint32_t* sizes, int count)
{
    for (int i = 0; i < count; ++i)
        blocks[i] = VIVOV_MALLOC_ALIGNED(kMemTempAlloc, sizes[i] == 0 ? 16 : sizes[i], 16);
}

void GfxDevice::SubmitConstantBufferData(JobFence* fence, void** blocks, const uint64_t* keys, const uint32_t* sizes, int count)
{
    if (fence != nullptr && !fence->IsEmpty())
        fence->Complete();
    for (int i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(keys[i], blocks[i], sizes[i]);
        VIVOV_FREE(kMemTempAlloc, blocks[i]);
        blocks[i] = nullptr;
    }
}

// ---- buffers ----

namespace
{
// One lock for the devices' buffer lists (unlinking knows only the buffer).
std::mutex& BufferListMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    // Buffers are made from the main thread even while the render thread owns the device.
    std::lock_guard<std::mutex> guard(BufferListMutex());
    buffer->next = m_BufferListHead.next;
    buffer->prev = &m_BufferListHead;
    m_BufferListHead.next->prev = buffer;
    m_BufferListHead.next = buffer;
}

void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(BufferListMutex());
    if (buffer->next == nullptr || buffer->prev == nullptr)
        return;
    buffer->prev->next = buffer->next;
    buffer->next->prev = buffer->prev;
    buffer->prev = buffer->next = nullptr;
}

GfxBuffer* GfxDevice::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBuffer* buffer = VIVOV_NEW(GfxBuffer, m_Label);
    buffer->size = desc.size;
    buffer->target = desc.target;
    buffer->usage = desc.usage;
    buffer->stride = desc.stride;
    LinkBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDevice::CreateBufferWithScratchMemory(ScratchMemory** scratch, uint32_t size, uint32_t target, uint32_t usage)
{
    if (scratch != nullptr)
        *scratch = nullptr;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = usage;
    desc.stride = 1;
    return CreateBuffer(desc);
}

void GfxDevice::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int rangeCount, uint32_t firstByte, uint32_t endByte)
{
    if (endByte < firstByte)
    {
        ErrorString("UpdateBufferRanges: the end byte lies before the first byte");
        return;
    }
    const uint32_t mappedSize = endByte - firstByte;
    uint8_t* mapped = static_cast<uint8_t*>(BeginBufferWrite(buffer, firstByte, mappedSize));
    if (mapped != nullptr)
    {
        for (int i = 0; i < rangeCount; ++i)
        {
            const GfxBufferRange& r = ranges[i];
            // A range reaching past the mapped bytes would write outside the mapping.
            if (static_cast<uint64_t>(r.offset) + r.size > mappedSize)
            {
                ErrorString("UpdateBufferRanges: a range lies outside the updated bytes");
                continue;
            }
            std::memcpy(mapped + r.offset, r.data, r.size);
        }
    }
    EndBufferWrite(buffer, mappedSize);
}

void GfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    VIVOV_DELETE(buffer, m_Label);
}

// ---- shared objects ----

void ThreadSharedObject::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    MemLabelId label = m_Label;
    ThreadSharedObject* self = this;
    VIVOV_DELETE(self, label);
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseThreadsafeObject(ThreadSharedObject* object)
{
    if (object != nullptr)
        object->Release();
}

SkinPoseBuffer* GfxDevice::CreateAndInitSkinPoseBuffer()
{
    SkinPoseBuffer* buffer = CreateSkinPoseBuffer();
    InitSkinPoseBuffer(buffer);
    return buffer;
}

// ---- render surfaces ----

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    size_t size = RenderSurfaceStructMemorySize(isColor);
    if (size < sizeof(RenderSurfaceBase))
        size = sizeof(RenderSurfaceBase);
    void* memory = VIVOV_MALLOC_ALIGNED(kMemGfxDevice, size, 16);
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        VIVOV_FREE(kMemGfxDevice, surface);
}

namespace
{
uint8_t MipCountFor(int width, int height, int depth)
{
    int size = width > height ? width : height;
    if (depth > size)
        size = depth;
    uint8_t count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

void FillSurface(RenderSurfaceBase* s, TextureID texture, int width, int height, int samples, int depth, uint32_t dimension, uint32_t flags)
{
    s->textureID = texture;
    s->width = static_cast<uint16_t>(width);
    s->height = static_cast<uint16_t>(height);
    s->scaledWidth = s->width;
    s->scaledHeight = s->height;
    s->depth = static_cast<uint16_t>(depth);
    s->samples = static_cast<uint8_t>(samples < 1 ? 1 : samples);
    s->flags = flags;
    s->dimension = dimension;
    s->isBackBuffer = 0;
    if (flags & kSurfaceMemoryless)
    {
        s->loadAction = 2;
        s->storeAction = 3;
    }
    if (flags & kSurfaceMipmaps)
        s->mipCount = MipCountFor(width, height, dimension == 3 ? depth : 1);
}
} // namespace

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, uint32_t dimension,
                                                       GraphicsFormat format, uint32_t flags)
{
    RenderSurfaceBase* s = AllocRenderSurface(true);
    FillSurface(s, texture, width, height, samples, depth, dimension, flags);
    if (!CreateColorRenderSurfacePlatform(s, format))
        s->flags |= kSurfacePlatformFailed;
    s->loadAction = 2;
    if (IsScalableRenderSurface(true, s->flags))
        GetRenderSurfaceScaleRegistry().RegisterSurface(*this, s);
    return s;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, uint32_t dimension,
                                                       int depthFormat, uint32_t flags)
{
    RenderSurfaceBase* s = AllocRenderSurface(false);
    FillSurface(s, texture, width, height, samples, depth, dimension, flags);
    if (!CreateDepthRenderSurfacePlatform(s, depthFormat))
        s->flags |= kSurfacePlatformFailed;
    s->loadAction = 2;
    if (IsScalableRenderSurface(false, s->flags))
        GetRenderSurfaceScaleRegistry().RegisterSurface(*this, s);
    return s;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr || surface->isBackBuffer)
        return;
    if (g_GfxDevice != nullptr)
        g_GfxDevice->EndGeometryJobFrame();
    // A surface that is still bound must not be left behind as the active target.
    for (uint32_t i = 0; i < m_ActiveTargets.colorCount && i < 8; ++i)
        if (m_ActiveTargets.colors[i] == surface)
            m_ActiveTargets.colors[i] = nullptr;
    if (m_ActiveTargets.depth == surface)
        m_ActiveTargets.depth = nullptr;
    if (IsScalableRenderSurface(surface->isColor != 0, surface->flags))
        GetRenderSurfaceScaleRegistry().UnregisterSurface(*this, surface, false);
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

RenderSurfaceBase* GfxDevice::CreateRenderSurfaceAlias(TextureID texture, const RenderSurfaceBase& source)
{
    RenderSurfaceBase* alias = AllocRenderSurface(source.isColor != 0);
    CopyRenderSurfaceDesc(alias, &source);
    alias->textureID = texture;
    alias->isBackBuffer = 0;
    AliasRenderSurfacePlatform(alias, source.textureID);
    return alias;
}

void GfxDevice::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        surface->loadAction = 2;
}

RenderSurfaceBase* GfxDevice::GetActiveRenderColorSurface(int index) const
{
    if (index < 0 || index >= 8 || static_cast<uint32_t>(index) >= m_ActiveTargets.colorCount)
        return nullptr;
    return m_ActiveTargets.colors[index];
}

int GfxDevice::GetActiveRenderSurfaces(RenderSurfaceBase** colors, RenderSurfaceBase** depth) const
{
    int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    if (depth != nullptr)
        *depth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderTargetWidth() const
{
    RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s != nullptr ? s->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s != nullptr ? s->height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer() const
{
    RenderSurfaceBase* s = GetActiveRenderColorSurface(0);
    return s != nullptr && s->isBackBuffer != 0;
}

void GfxDevice::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
        CopyRenderSurfaceDesc(&m_BackBufferColor, color);
    if (depth != nullptr)
        CopyRenderSurfaceDesc(&m_BackBufferDepth, depth);
    m_BackBufferColor.isBackBuffer = 1;
    m_BackBufferDepth.isBackBuffer = 1;
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    std::memcpy(static_cast<void*>(destination), source, sizeof(RenderSurfaceBase));
}

bool GfxDevice::SupportsRenderTextureSize(int width, int height) const
{
    const int max = GetGraphicsCaps().maxRenderTextureSize;
    return width <= max && height <= max;
}

void GfxDevice::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    m_ActiveTargets = setup;
}

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    if (setup.colorCount > 8)
    {
        ErrorString("SetRenderTargets: too many color render targets");
        return;
    }
    for (uint32_t i = 0; i < setup.colorCount; ++i)
    {
        if (setup.colors[i] != nullptr && !setup.colors[i]->isColor)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->isColor)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveCubeFace = setup.cubeFace;
    m_ActiveDepthSlice = setup.depthSlice;
    m_StateChanged = true;
    SetRenderTargetsImpl(setup);
}

void GfxDevice::SetBackBufferActive()
{
    RenderTargetSetup setup;
    setup.colors[0] = GetBackBufferColorSurface();
    setup.depth = GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubeFace = -1;
    setup.depthSlice = 0;
    SetRenderTargets(setup);
}

void GfxDevice::FlipRectVertically(const RenderSurfaceBase& surface, GfxRectInt& rect)
{
    if (!surface.isBackBuffer && (surface.flags & kSurfaceUpsideDown) == 0)
        return;
    const int top = static_cast<int>(surface.height) - rect.y;
    const int bottom = top - rect.height;
    int y = top < bottom ? top : bottom;
    if (y < 0)
        y = 0;
    int height = (top > bottom ? top : bottom) - y;
    rect.y = y;
    rect.height = height < 0 ? 0 : height;
}

// ---- texture identifiers and the resource table ----

TextureID GfxDevice::CreateTextureID()
{
    return ::CreateTextureID();
}

void GfxDevice::FreeTextureID(TextureID texture)
{
    ::FreeTextureID(texture);
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    (void)dimension;
    if (!CheckResourceID(texture, "RegisterNativeTexture"))
        return;
    UpdateResource(texture, nativeTexture);
}

void UpdateResource(TextureID texture, intptr_t record)
{
    if (!CheckResourceID(texture, "UpdateResource"))
        return;
    std::lock_guard<std::mutex> lock(g_ResourceStoreLock);
    std::atomic<intptr_t>* page = ResourcePage(texture);
    if (page == nullptr)
    {
        void* memory = VIVOV_MALLOC(kMemGfxDevice, sizeof(std::atomic<intptr_t>) * kResourcePageSize);
        page = static_cast<std::atomic<intptr_t>*>(memory);
        for (uint32_t i = 0; i < kResourcePageSize; ++i)
            new (&page[i]) std::atomic<intptr_t>(0);
        g_ResourcePages[texture / kResourcePageSize].store(page, std::memory_order_release);
    }
    page[texture % kResourcePageSize].store(record, std::memory_order_release);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    if (!CheckResourceID(texture, "UnregisterNativeTexture"))
        return;
    std::lock_guard<std::mutex> lock(g_ResourceStoreLock);
    if (std::atomic<intptr_t>* page = ResourcePage(texture))
        page[texture % kResourcePageSize].store(0, std::memory_order_release);
}

intptr_t GetRegisteredNativeTexture(TextureID id)
{
    if (!CheckResourceID(id, "GetRegisteredNativeTexture"))
        return 0;
    const std::atomic<intptr_t>* page = ResourcePage(id);
    return page != nullptr ? page[id % kResourcePageSize].load(std::memory_order_acquire) : 0;
}

void FreeTextureResourcePages()
{
    std::lock_guard<std::mutex> lock(g_ResourceStoreLock);
    for (std::atomic<std::atomic<intptr_t>*>& slot : g_ResourcePages)
    {
        if (std::atomic<intptr_t>* page = slot.exchange(nullptr, std::memory_order_acq_rel))
            VIVOV_FREE(kMemGfxDevice, page);
    }
}

void GfxDevice::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* tileWidth, int* tileHeight)
{
    (void)texture; (void)width; (void)height; (void)format; (void)mipCount;
    if (tileWidth != nullptr)
        *tileWidth = 1;
    if (tileHeight != nullptr)
        *tileHeight = 1;
}

// ---- immediate mode ----

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateVertex.position[0] = x;
    m_ImmediateVertex.position[1] = y;
    m_ImmediateVertex.position[2] = z;
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateVertex.normal[0] = x;
    m_ImmediateVertex.normal[1] = y;
    m_ImmediateVertex.normal[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* c = m_ImmediateVertex.color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (float* t : m_ImmediateVertex.texCoords)
    {
        t[0] = x;
        t[1] = y;
        t[2] = z;
        t[3] = 0.0f;
    }
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= 8)
        return;
    float* t = m_ImmediateVertex.texCoords[unit];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

// ---- statistics ----

void GfxDevice::SaveFrameStats()
{
    m_SavedStats.CopyCounters(m_Stats);
    m_SavedStats.CopyClientCounters(m_Stats);
}

void GfxDevice::RestoreFrameStats()
{
    m_Stats.CopyCounters(m_SavedStats);
    m_Stats.CopyClientCounters(m_SavedStats);
}

// ---- formats, plug-ins, optional features ----

RenderTextureFormat GfxDevice::GetDefaultRTFormat() const
{
    return GetGraphicsCaps().GetDefaultRenderTextureFormat();
}

RenderTextureFormat GfxDevice::GetDefaultHDRRTFormat() const
{
    return GetGraphicsCaps().GetDefaultHDRRenderTextureFormat();
}

void GfxDevice::IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventId, void* data)
{
    if (callback != nullptr)
        callback(eventId, data);
}

void GfxDevice::IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, GfxPluginTextureUpdate* update)
{
    (void)callback;
    (void)update;
    ErrorString("IssuePluginCustomTextureUpdate is not supported by this GfxDevice");
}

void GfxDevice::InvokePluginDeviceCallbacks(int event)
{
    // The Metal device introduces itself with its own pointer; every other event carries none.
    void* device = (event == 0 && GetRenderer() == kGfxRendererMetal) ? static_cast<void*>(this) : nullptr;
    NotifyPluginsOfGraphicsDevice(device, GetRenderer(), event);
}

void GfxDevice::IssuePluginEvent(GfxPluginRenderEvent callback, int eventId)
{
    if (callback == nullptr)
        return;
    BeforePluginRender();
    callback(eventId);
    AfterPluginRender();
}

uint32_t GfxDevice::NextResourceID()
{
    return ::NextResourceID();
}

void GfxDevice::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    (void)source;
    (void)destination;
    ErrorString("CopyBuffer is not supported by this GfxDevice");
}

AsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    return VIVOV_NEW(GfxAsyncReadbackData, m_Label);
}

void GfxDevice::DeleteAsyncReadbackData(AsyncReadbackData*& data)
{
    if (data != nullptr)
        VIVOV_DELETE(data, m_Label);
    data = nullptr;
}

void GfxDevice::RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request)
{
    (void)request;
    if (data == nullptr)
        return;
    ErrorString("This GfxDevice does not support asynchronous readback");
    data->status = GfxAsyncReadbackData::kNoResult;
}

GfxAsyncUploadHooks& GetGfxAsyncUploadHooks()
{
    static GfxAsyncUploadHooks hooks;
    return hooks;
}

void GfxDevice::AsyncUploadTimeSlice(int milliseconds, const AsyncUploadSettings* settings)
{
    // The asynchronous upload manager installs the body; without it nothing is queued.
    GfxAsyncUploadHooks& hooks = GetGfxAsyncUploadHooks();
    if (hooks.timeSlice != nullptr && settings != nullptr)
        hooks.timeSlice(*this, milliseconds, *settings);
}

void GfxDevice::AsyncUploadSync(void* requestBuffer, uint32_t requestPosition, const AsyncUploadSettings* settings)
{
    // requestBuffer and requestPosition are the fence's command record and generation.
    GfxAsyncUploadHooks& hooks = GetGfxAsyncUploadHooks();
    if (hooks.sync != nullptr && settings != nullptr)
        hooks.sync(*this, requestBuffer, requestPosition, *settings);
}

// ---- built-in state ----

void GfxDevice::SaveBuiltinState(BuiltinStateRecord& r) const
{
    r.builtins = m_BuiltinParamValues;
    r.worldMatrix = m_WorldMatrix;
    r.projectionMatrix = m_ProjectionMatrix;
    r.worldViewMatrix = m_WorldViewMatrix;
    r.worldChanged = m_WorldChanged;
    r.insideFrame = m_InsideFrame;
    r.activeMipLevel = m_ActiveMipLevel;
    r.activeCubeFace = m_ActiveCubeFace;
    r.activeDepthSlice = m_ActiveDepthSlice;
    r.singlePassStereo = m_SinglePassStereo;
    r.stereoEyeMask = m_StereoEyeMask;
    r.invertProjection = m_InvertProjection;
    r.userBackface = m_UserBackface;
    r.forceCullMode = m_ForceCullMode;
    r.userDepthBias = m_UserDepthBias;
    r.userSlopeDepthBias = m_UserSlopeDepthBias;
    r.stateChanged = m_StateChanged;
}

void GfxDevice::RestoreBuiltinState(const BuiltinStateRecord& r)
{
    m_BuiltinParamValues = r.builtins;
    m_WorldMatrix = r.worldMatrix;
    m_ProjectionMatrix = r.projectionMatrix;
    m_WorldViewMatrix = r.worldViewMatrix;
    m_WorldChanged = r.worldChanged;
    m_InsideFrame = r.insideFrame;
    m_ActiveMipLevel = r.activeMipLevel;
    m_ActiveCubeFace = r.activeCubeFace;
    m_ActiveDepthSlice = r.activeDepthSlice;
    m_SinglePassStereo = r.singlePassStereo;
    m_StereoEyeMask = r.stereoEyeMask;
    m_InvertProjection = r.invertProjection;
    m_UserBackface = r.userBackface;
    m_ForceCullMode = r.forceCullMode;
    m_UserDepthBias = r.userDepthBias;
    m_UserSlopeDepthBias = r.userSlopeDepthBias;
    m_StateChanged = r.stateChanged;
}

void GfxDevice::CopyBuiltinStateFrom(const GfxDevice& other)
{
    BuiltinStateRecord* record = VIVOV_NEW(BuiltinStateRecord, kMemTempAlloc);
    other.SaveBuiltinState(*record);
    RestoreBuiltinState(*record);
    VIVOV_DELETE(record, kMemTempAlloc);
}

namespace
{
// Fixed offsets of the record's byte form.
enum : size_t
{
    kStateVectorsAt = 4,
    kStateMatricesAt = kStateVectorsAt + sizeof(BuiltinVectorValue) * kBuiltinVectorParamCount,
    kStateTexturesAt = kStateMatricesAt + sizeof(Matrix4x4f) * kBuiltinMatrixParamCount,
    kStateWorldAt = kStateTexturesAt + sizeof(BuiltinTextureValue) * kBuiltinTextureParamCount,
    kStateWorldChangedAt = kStateWorldAt + 3 * sizeof(Matrix4x4f),
    kStateBlockAt = kStateWorldChangedAt + 4,
    kStateBlockSize = 61,
};
static_assert(kStateMatricesAt == 1940 && kStateTexturesAt == 3284 && kStateWorldAt == 3884, "built-in blocks of the state record");
static_assert(kStateBlockAt + kStateBlockSize == BuiltinStateRecord::kByteSize, "the state record is 4141 bytes");

template<class T>
void PutAt(uint8_t* bytes, size_t offset, const T& value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}
template<class T>
void GetAt(const uint8_t* bytes, size_t offset, T& value)
{
    std::memcpy(&value, bytes + offset, sizeof(T));
}
} // namespace

void BuiltinStateRecord::WriteBytes(uint8_t out[kByteSize]) const
{
    std::memset(out, 0, kByteSize);
    out[0] = builtins.changed;
    std::memcpy(out + kStateVectorsAt, builtins.vectors, sizeof(builtins.vectors));
    std::memcpy(out + kStateMatricesAt, builtins.matrices, sizeof(builtins.matrices));
    std::memcpy(out + kStateTexturesAt, builtins.textures, sizeof(builtins.textures));
    PutAt(out, kStateWorldAt, worldMatrix);
    PutAt(out, kStateWorldAt + 64, projectionMatrix);
    PutAt(out, kStateWorldAt + 128, worldViewMatrix);
    out[kStateWorldChangedAt] = worldChanged;
    uint8_t* b = out + kStateBlockAt;
    b[0] = insideFrame ? 1 : 0;
    PutAt(b, 4, activeMipLevel);
    PutAt(b, 8, activeCubeFace);
    PutAt(b, 12, activeDepthSlice);
    PutAt(b, 16, singlePassStereo);
    PutAt(b, 20, stereoEyeMask);
    b[24] = invertProjection ? 1 : 0;
    b[25] = userBackface ? 1 : 0;
    PutAt(b, 28, forceCullMode);
    PutAt(b, 32, userDepthBias);
    PutAt(b, 36, userSlopeDepthBias);
    b[40] = stateChanged ? 1 : 0;
}

void BuiltinStateRecord::ReadBytes(const uint8_t in[kByteSize])
{
    builtins.changed = in[0];
    std::memcpy(builtins.vectors, in + kStateVectorsAt, sizeof(builtins.vectors));
    std::memcpy(builtins.matrices, in + kStateMatricesAt, sizeof(builtins.matrices));
    std::memcpy(builtins.textures, in + kStateTexturesAt, sizeof(builtins.textures));
    GetAt(in, kStateWorldAt, worldMatrix);
    GetAt(in, kStateWorldAt + 64, projectionMatrix);
    GetAt(in, kStateWorldAt + 128, worldViewMatrix);
    worldChanged = in[kStateWorldChangedAt];
    const uint8_t* b = in + kStateBlockAt;
    insideFrame = b[0] != 0;
    GetAt(b, 4, activeMipLevel);
    GetAt(b, 8, activeCubeFace);
    GetAt(b, 12, activeDepthSlice);
    GetAt(b, 16, singlePassStereo);
    GetAt(b, 20, stereoEyeMask);
    invertProjection = b[24] != 0;
    userBackface = b[25] != 0;
    GetAt(b, 28, forceCullMode);
    GetAt(b, 32, userDepthBias);
    GetAt(b, 36, userSlopeDepthBias);
    stateChanged = b[40] != 0;
}

// ---- threads and jobs ----

void GfxDevice::ExecuteAsync(int count, GfxGraphicsJobFunction function, GraphicsJobContext** contexts, void* userData, JobFence* fence)
{
    if (fence != nullptr && !fence->IsEmpty())
        fence->Complete();
    if (function == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        function(contexts != nullptr ? contexts[i] : nullptr, userData);
}

void GfxDevice::ExecuteRegisteredDeviceCallbacks()
{
    for (GfxDeviceCallback callback : m_Callbacks)
    {
        callback(this, 0);
        callback(this, 1);
    }
}

void GfxDevice::SyncGraphicsJobs(int32_t syncPoint)
{
    if (syncPoint == 4 || syncPoint == m_JobsSyncPoint)
        EndGeometryJobFrame();
}

VertexDeclaration* GfxDevice::GetCachedVertexDeclaration(const VertexChannelsInfo& channels, int cacheIndex)
{
    VertexDeclarationMRUCache& c = m_VertexDeclarationCaches[cacheIndex & 3];
    int position = 0;
    int slot = -1;
    for (; position < 4; ++position)
    {
        const uint8_t s = c.order[position];
        if (s == 0xFF)
        {
            slot = position;
            break;
        }
        if (c.keys[s] == channels)
        {
            for (int k = position; k > 0; --k)
                c.order[k] = c.order[k - 1];
            c.order[0] = s;
            return c.declarations[s];
        }
    }
    if (slot < 0)
    {
        slot = c.order[3];
        position = 3;
    }
    c.keys[slot] = channels;
    c.declarations[slot] = CreateVertexDeclaration(channels);
    for (int k = position; k > 0; --k)
        c.order[k] = c.order[k - 1];
    c.order[0] = static_cast<uint8_t>(slot);
    return c.declarations[slot];
}

TextureID GfxDevice::CreateDeviceOwnedTextureID()
{
    TextureID id = CreateTextureID();
    m_OwnedTextureIDs.push_back(id);
    return id;
}

// ---- registry ----

GfxDevice& GetGfxDevice()
{
    return *g_GfxDevice;
}

GfxDevice* GetGfxDevicePtr()
{
    return g_GfxDevice;
}

bool IsGfxDevice()
{
    return g_GfxDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    g_GfxDevice = device;
}

GfxDevice& GetRealGfxDevice()
{
    return *g_RealGfxDevice;
}

GfxDevice* GetRealGfxDevicePtr()
{
    return g_RealGfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealGfxDevice = device;
}

CallbackArray<GfxDevice*>& GetGfxDeviceCleanupCallbacks()
{
    static CallbackArray<GfxDevice*> s_Callbacks;
    return s_Callbacks;
}

CallbackArray<GfxDevice*>& GetGfxDeviceFrameEndCallbacks()
{
    static CallbackArray<GfxDevice*> s_Callbacks;
    return s_Callbacks;
}

void DestroyGfxDevice()
{
    if (g_GfxDevice == nullptr)
        return;
    GetGfxDeviceCleanupCallbacks().Invoke(g_GfxDevice);
    GfxDevice* device = g_GfxDevice;
    g_GfxDevice = nullptr;
    // Without a client in front, the current device is the real one: destroy it once.
    if (g_RealGfxDevice == device)
        g_RealGfxDevice = nullptr;
    VIVOV_DELETE(device, kMemGfxDevice);
    FreeTextureResourcePages();
}

void DestroyRealGfxDevice()
{
    if (g_RealGfxDevice == nullptr)
        return;
    GfxDevice* device = g_RealGfxDevice;
    g_RealGfxDevice = nullptr;
    if (g_GfxDevice == device)
        g_GfxDevice = nullptr;
    VIVOV_DELETE(device, kMemGfxDevice);
}

void SetRealGfxDeviceThreadOwnership(ThreadId thread)
{
    g_RealDeviceThread = thread;
    if (g_RealGfxDevice != nullptr)
        g_RealGfxDevice->SetDeviceThread(thread);
}

bool IsRealGfxDeviceThreadOwner()
{
    return CurrentThread::GetID() == g_RealDeviceThread;
}

void SetGfxThreadingModeValue(GfxThreadingMode mode)
{
    g_ThreadingMode = mode;
}

GfxThreadingMode GetGfxThreadingMode()
{
    return g_ThreadingMode;
}

void RegisterDeviceCallback(GfxDevice* device, GfxDeviceCallback callback)
{
    if (device != nullptr && callback != nullptr)
        device->RegisterCallback(callback);
}

void SetGpuProgramFactory(GpuProgramFactory factory)
{
    g_GpuProgramFactory = factory;
}


int GetActiveGraphicsTier()
{
    return GetGraphicsCaps().activeTier;
}

// ---- identifiers ----

TextureID CreateTextureID()
{
    TextureIDGenerator& g = GetTextureIDGenerator();
    std::lock_guard<std::mutex> guard(g.lock);
    uint32_t index;
    if (g.released.size() > TextureIDGenerator::kReuseThreshold)
    {
        index = g.released.front();
        g.released.pop_front();
    }
    else
    {
        index = g.next++;
    }
    return TextureIDGenerator::kBase + index;
}

void FreeTextureID(TextureID id)
{
    if (id == 0 || id < TextureIDGenerator::kBase)
        return;
    TextureIDGenerator& g = GetTextureIDGenerator();
    std::lock_guard<std::mutex> guard(g.lock);
    g.released.push_back(id - TextureIDGenerator::kBase);
}

uint32_t NextResourceID()
{
    return g_ResourceIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

// ---- helpers ----

GfxRectInt FitRectPreservingAspect(int32_t sw, int32_t sh, int32_t tw, int32_t th)
{
    if (sw == 0 || sh == 0)
        return GfxRectInt{0, 0, 0, 0};
    int64_t lhs = static_cast<int64_t>(sw) * th;
    int64_t rhs = static_cast<int64_t>(sh) * tw;
    if (lhs < rhs)
    {
        int32_t width = static_cast<int32_t>(lhs / sh);
        return GfxRectInt{(tw - width) / 2, 0, width, th};
    }
    int32_t height = static_cast<int32_t>(rhs / sw);
    return GfxRectInt{0, (th - height) / 2, tw, height};
}

int GetShaderModelFromRequirements(uint32_t bits)
{
    static const int kModels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    auto all = [bits](uint32_t mask) { return (bits & mask) == mask; };
    auto any = [bits](uint32_t mask) { return (bits & mask) != 0; };

    int level = (bits & 1u) != 0 ? 0 : -1;
    if (all(0x21))
        level = 1;
    if (all(0xe3))
        level = 2;
    if (all(0xfeb))
        level = 3;
    if (all(0x1feb))
        level = 4;
    if (all(0x13dfeb))
        level = 7;
    if (level <= 3 && all(0x10cfeb))
        level = 5;
    if (level <= 6 && all(0x131feb))
        level = 6;
    if (level <= 6)
    {
        if (all(0x4000 | 0x20000))
        {
            level = 7;
        }
        else
        {
            if (level < 2 && any(0x8))
                level = 2;
            if (level < 3 && any(0xc00))
                level = 3;
            if (level < 4 && any(0x1000))
                level = 4;
            if (level < 5 && any(0x4000 | 0x100000))
                level = 5;
            if (level < 6 && any(0x20000))
                level = 6;
            if (level < 7 && any(0x40000))
                level = 7;
        }
    }
    if (level < 0)
        level = 2;
    return kModels[level];
}

GraphicsFormat GetDepthStencilFormat(int depthMode)
{
    static const GraphicsFormat kCandidates[3][3] = {{0, 0, 0}, {90, 92, 94}, {92, 94, 94}};
    if (depthMode < 0 || depthMode > 2)
        depthMode = 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    for (GraphicsFormat format : kCandidates[depthMode])
        if (caps.IsFormatSupported(format, kUsageRender, 0))
            return format;
    return kCandidates[depthMode][2];
}

int ComputeTextureMipSkip(int mipLimit, int mipCount, int width, int height, bool reduce)
{
    int s = mipLimit;
    bool found = false;
    for (; s >= 1; --s)
    {
        if ((width >> s) >= 8 && (height >> s) >= 8)
        {
            found = true;
            break;
        }
    }
    if (!found)
        s = 0;
    int value = found && reduce ? s - 1 : s;
    int result = mipCount - 1 < value ? mipCount - 1 : value;
    if (result < 0)
        result = 0;
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    int w = width >> s;
    int h = height >> s;
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    while (result < mipCount - 1 && (w > maxSize || h > maxSize))
    {
        ++result;
        w = w / 2 < 1 ? 1 : w / 2;
        h = h / 2 < 1 ? 1 : h / 2;
    }
    return result;
}

bool ComputeTextureMipSkipAndSize(int mipLimit, int format, int mipCount, uint32_t& bytes, int& width, int& height, int& skip, bool reduce,
                                  TextureLevelSizeFunc levelSize)
{
    skip = ComputeTextureMipSkip(mipLimit, mipCount, width, height, reduce);
    for (int level = 0; level < skip; ++level)
    {
        if (levelSize != nullptr)
            bytes += levelSize(width, height, format);
        width = width / 2 < 1 ? 1 : width / 2;
        height = height / 2 < 1 ? 1 : height / 2;
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    return width <= maxSize && height <= maxSize;
}

int GetDecompressionFallbackFormat(int textureFormat)
{
    if (textureFormat == 24)
    {
        return GetGraphicsCaps().IsFormatSupported(kFormatR16G16B16A16_SFloat, kUsageSample, 0) ? 17 : 4;
    }
    return 4;
}

GfxShaderPropertyServices& GetGfxShaderPropertyServices()
{
    static GfxShaderPropertyServices services;
    return services;
}

GfxResourceReloaders& GetGfxResourceReloaders()
{
    static GfxResourceReloaders reloaders;
    return reloaders;
}

GeneralBufferPool& GetGeneralBufferPool()
{
    static GeneralBufferPool pool;
    return pool;
}

void ReloadResourcesAfterReset(uint32_t flags)
{
    const GfxResourceReloaders& r = GetGfxResourceReloaders();
    if ((flags & 4) != 0 && r.reloadTextures != nullptr)
        r.reloadTextures();
    if ((flags & 2) != 0)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & 1) != 0 && r.recreateRenderTextures != nullptr)
        r.recreateRenderTextures();
}

GfxBuffer* CreateFilledBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, const char* name)
{
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer == nullptr)
        return nullptr;
    device.UpdateBuffer(buffer, data, 0);
    device.SetBufferName(buffer, name);
    return buffer;
}

void DrawBuffersSimple(GfxDevice& device, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                       int drawCount, VertexDeclaration* declaration)
{
    uint32_t stride = indexBuffer != nullptr && indexBuffer->stride != 0 ? indexBuffer->stride : 2;
    device.DrawBuffers(indexBuffer, stride, streams, streamCount, draws, drawCount, declaration);
}
