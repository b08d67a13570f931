#include "Runtime/Shaders/RuntimeShader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/PerDrawLayout.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderParameterValues.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kShaderHashSeed = 0x8F37154B;
constexpr int kMaxResolveRetries = 10;
int32_t g_GlobalMaximumLOD = 2147483647;
bool g_GlobalMaximumLODWasReset = false;

uint32_t DeviceRenderer()
{
    return IsGfxDevice() ? GetGfxDevice().GetRenderer() : 4u;
}

bool IsNullDevice()
{
    return DeviceRenderer() == 4u;
}

int32_t TagValueID(const char* text)
{
    return ShaderTagRegistry::GetID(text);
}

int32_t LightModeOfValue(int32_t valueID, bool present)
{
    if (!present)
        return kLightModeAlways;
    for (int i = 0; i < kLightModeCount; ++i)
        if (LightModeTagIDs[i] == valueID)
            return i;
    return kLightModeNeverExecuted;
}

void InsertSorted(std::vector<int32_t>& list, int32_t id)
{
    auto it = std::lower_bound(list.begin(), list.end(), id);
    if (it == list.end() || *it != id)
        list.insert(it, id);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int ToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// Empty keyword set marker of the selection cache: every bit set.
ShaderKeywordSet EmptyCacheKey()
{
    ShaderKeywordSet s;
    s.words[0] = s.words[1] = s.words[2] = s.words[3] = ~0ull;
    return s;
}

int Popcount(const ShaderKeywordSet& s)
{
    return __builtin_popcountll(s.words[0]) + __builtin_popcountll(s.words[1]) + __builtin_popcountll(s.words[2]) +
           __builtin_popcountll(s.words[3]);
}
} // namespace

int RenderingPathBitOfLightMode(int lightMode)
{
    switch (lightMode)
    {
    case kLightModeVertex: return 0;
    case kLightModeVertexLM:
    case kLightModeVertexLMRGBM: return 1;
    case kLightModeForwardBase:
    case kLightModeForwardAdd: return 2;
    case kLightModePrepassBase:
    case kLightModePrepassFinal: return 3;
    case kLightModeDeferred: return 4;
    case kLightModeMotionVectors: return 5;
    default: return -1;
    }
}

int32_t GetGlobalMaximumLOD()
{
    return g_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int32_t lod)
{
    g_GlobalMaximumLOD = lod;
}

void ResetGlobalMaximumLOD()
{
    if (g_GlobalMaximumLODWasReset)
        return;
    g_GlobalMaximumLODWasReset = true;
    g_GlobalMaximumLOD = 2147483647;
}

void AllowGlobalMaximumLODReset()
{
    g_GlobalMaximumLODWasReset = false;
}

const core::string& GetGlobalRenderPipelineName()
{
    static const core::string s_Empty;
    return s_Empty;
}

// ---- SubProgram ----

SubProgram::SubProgram(const char* labelText, int32_t type, const std::vector<uint8_t>& codeBytes, std::vector<int32_t>* used,
                       const ShaderKeywordSet& keywordSet)
    : parameters(new GpuProgramParameters()), keywords(keywordSet), gpuProgramType(type), code(codeBytes), label(labelText),
      usedPropertyIds(used)
{
    for (int32_t& v : vertexAttributeLocations)
        v = -1;
    ResetBuiltinBindings();
}

SubProgram::~SubProgram()
{
    if (gpuProgram != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().DestroyGpuProgram(gpuProgram);
        else
            delete gpuProgram;
    }
    delete parameters;
}

void SubProgram::ResetBuiltinBindings()
{
    builtinTextureCount = 0;
    for (int32_t& s : builtinTextureSlots)
        s = -1;
    bufferBindings[0] = bufferBindings[1] = -1;
    materialTextureCount = 0;
    for (MaterialTextureBinding& m : materialTextures)
    {
        m.materialTextureIndex = -1;
        m.bindingIndex = -1;
        m.samplerIndex = -1;
    }
}

bool SubProgram::AddMaterialTextureBinding(const MaterialTextureBinding& entry)
{
    if (materialTextureCount >= kMaxMaterialTextures)
        return false;
    materialTextures[materialTextureCount++] = entry;
    return true;
}

void SubProgram::EnsureGpuProgram()
{
    if (gpuProgram != nullptr)
        return;
    GpuProgramCreateInfo info;
    PropertyNameSet names;
    const std::string labelText(label.c_str());
    info.names = &names;
    info.shaderName = &labelText;
    info.vertexChannelMask = inputChannelMask;
    std::memcpy(info.vertexInputMap, vertexAttributeLocations, sizeof(vertexAttributeLocations));
    info.serializedParameters = *parameters;
    const std::string source(code.begin(), code.end());
    GpuProgram* created = CreateGpuProgramForType(gpuProgramType, source, info);
    if (created != nullptr)
        std::memcpy(created->m_VertexInputMap, vertexAttributeLocations, sizeof(vertexAttributeLocations));
    if (gpuProgram != nullptr)
    {
        if (created != nullptr && IsGfxDevice())
            GetGfxDevice().DestroyGpuProgram(created);
        return;
    }
    gpuProgram = created;
    if (usedPropertyIds != nullptr)
        for (int32_t id : names)
            InsertSorted(*usedPropertyIds, id);
    if (info.reflectedParameters != nullptr)
    {
        delete parameters;
        parameters = info.reflectedParameters;
        info.reflectedParameters = nullptr;
    }
    if (info.vertexChannelMask != -1)
        inputChannelMask = info.vertexChannelMask;
    if (gpuProgram != nullptr)
    {
        code.clear();
        code.shrink_to_fit();
    }
}

// ---- Program ----

Program::Program(int capacity, int stageIndex) : stage(stageIndex)
{
    m_SubPrograms.reserve(static_cast<size_t>(std::max(capacity, 0)));
    m_KeywordSets.reserve(static_cast<size_t>(std::max(capacity, 0)));
    ClearCache();
}

Program::~Program()
{
    for (SubProgram* s : m_SubPrograms)
        delete s;
}

void Program::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        delete this;
    }
}

void Program::AddSubProgram(SubProgram* subProgram)
{
    m_SubProgramOffered = true;
    if (subProgram->gpuProgram == nullptr || subProgram->gpuProgram->IsSupported() || IsNullDevice())
    {
        m_SubPrograms.push_back(subProgram);
        m_KeywordSets.push_back(subProgram->keywords);
        return;
    }
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_FailedLock);
        m_FailedSets.push_back(subProgram->keywords);
    }
    delete subProgram;
}

void Program::UpdateShadowVariantFlag()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& k : m_KeywordSets)
        if (k.IsEnabled(5) || k.IsEnabled(6) || k.IsEnabled(7))
            m_HasShadowVariants = true;
}

bool Program::ContainsAnyKeywords(const std::vector<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& s : sets)
        for (const ShaderKeywordSet& k : m_KeywordSets)
            if (s == k)
                return true;
    return false;
}

void Program::RemoveSubProgramsWithKeywords(const std::vector<ShaderKeywordSet>& sets)
{
    ClearCache();
    for (const ShaderKeywordSet& s : sets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (m_KeywordSets[i] == s)
            {
                SubProgram* removed = m_SubPrograms[i];
                m_SubPrograms[i] = m_SubPrograms.back();
                m_KeywordSets[i] = m_KeywordSets.back();
                m_SubPrograms.pop_back();
                m_KeywordSets.pop_back();
                delete removed;
            }
            else
                ++i;
        }
    }
}

void Program::AddFailedKeywords(const ShaderKeywordSet& set)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_FailedLock);
    for (const ShaderKeywordSet& s : m_FailedSets)
        if (s == set)
            return;
    m_FailedSets.push_back(set);
}

std::vector<ShaderKeywordSet> Program::CopyFailedKeywords() const
{
    ReadWriteSpinLock::AutoReadLock lock(m_FailedLock);
    return m_FailedSets;
}

SubProgram* Program::FindBestSubProgram(const ShaderKeywordSet& requested) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_FailedLock);
    SubProgram* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < m_SubPrograms.size(); ++i)
    {
        const ShaderKeywordSet& k = m_KeywordSets[i];
        bool failedSet = false;
        for (const ShaderKeywordSet& f : m_FailedSets)
            if (f == k)
                failedSet = true;
        if (failedSet)
            continue;
        ShaderKeywordSet matched, extra;
        for (int w = 0; w < 4; ++w)
        {
            matched.words[w] = k.words[w] & requested.words[w];
            extra.words[w] = k.words[w] & ~requested.words[w];
        }
        const int score = Popcount(matched) - 16 * Popcount(extra);
        if (best == nullptr || score > bestScore)
        {
            best = m_SubPrograms[i];
            bestScore = score;
        }
    }
    return best;
}

void Program::ClearCache()
{
    m_Cache.assign(32, CacheEntry{EmptyCacheKey(), 0, nullptr});
    m_CacheUsed = 0;
}

SubProgram** Program::CacheFind(const ShaderKeywordSet& key, uint32_t hash)
{
    const ShaderKeywordSet empty = EmptyCacheKey();
    const size_t mask = m_Cache.size() - 1;
    for (size_t n = 0; n <= mask; ++n)
    {
        CacheEntry& e = m_Cache[(hash + n * (n + 1) / 2) & mask];
        if (e.key == empty)
            return nullptr;
        if (e.hash == hash && e.key == key)
            return &e.value;
    }
    return nullptr;
}

void Program::CacheInsert(const ShaderKeywordSet& key, uint32_t hash, SubProgram* value)
{
    const ShaderKeywordSet empty = EmptyCacheKey();
    if ((m_CacheUsed + 1) * 2 > m_Cache.size())
    {
        size_t count = 32;
        while ((m_CacheUsed + 1) * 2 >= count)
            count *= 2;
        std::vector<CacheEntry> old;
        old.swap(m_Cache);
        m_Cache.assign(count, CacheEntry{empty, 0, nullptr});
        m_CacheUsed = 0;
        for (const CacheEntry& e : old)
            if (!(e.key == empty))
                CacheInsert(e.key, e.hash, e.value);
    }
    const size_t mask = m_Cache.size() - 1;
    for (size_t n = 0;; ++n)
    {
        CacheEntry& e = m_Cache[(hash + n * (n + 1) / 2) & mask];
        if (e.key == empty || (e.hash == hash && e.key == key))
        {
            if (e.key == empty)
                ++m_CacheUsed;
            e.key = key;
            e.hash = hash;
            e.value = value;
            return;
        }
    }
}

SubProgram* Program::FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* rejected, int& status)
{
    status = 0;
    if (gpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    const uint32_t hash = XXH32(requested.words, sizeof(requested.words), kShaderHashSeed);
    if (SubProgram** cached = CacheFind(requested, hash))
        return *cached;
    SubProgram* found = FindBestSubProgram(requested);
    if (found != nullptr)
    {
        found->EnsureGpuProgram();
        const bool valid = (found->gpuProgram != nullptr && found->gpuProgram->IsSupported()) || IsNullDevice();
        if (!valid)
        {
            AddFailedKeywords(requested);
            if (rejected != nullptr)
            {
                AddFailedKeywords(found->keywords);
                *rejected = found->keywords;
            }
            status = 2;
            return found;
        }
    }
    CacheInsert(requested, hash, found);
    return found;
}

// ---- bound values ----

BoundValue BoundValue::From(const SerializedShaderFloatValue& v)
{
    BoundValue b;
    b.nameID = v.name.index;
    b.constant = v.name.index == -1 ? v.val : 0.0f;
    return b;
}

float BoundValue::Resolve(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    if (nameID == -1)
        return constant;
    const PropertyLookupResult r = FindFloatProperty(material, global, nameID);
    return r.value != nullptr && r.source != kLookupDefault ? *static_cast<const float*>(r.value) : 0.0f;
}

// ---- pass state ----

PassState::~PassState()
{
    for (Program*& p : programs)
        if (p != nullptr)
        {
            p->Release();
            p = nullptr;
        }
}

void PassState::InitFromSerialized(const SerializedShaderState& s, std::vector<int32_t>& usedPropertyIds)
{
    culling = BoundValue::From(s.culling);
    offsetUnits = BoundValue::From(s.offsetUnits);
    offsetFactor = BoundValue::From(s.offsetFactor);
    zClip = BoundValue::From(s.zClip);
    static const int32_t shadowCaster = TagValueID("SHADOWCASTER");
    if (offsetUnits.IsConstant(1) && offsetFactor.IsConstant(1) && s.m_Tags.Find(kLightModeTagID) == shadowCaster)
    {
        offsetUnits = BoundValue(0);
        offsetFactor = BoundValue(0);
    }
    separateBlend = s.rtSeparateBlend;
    const int blendCount = separateBlend ? 8 : 1;
    for (int i = 0; i < blendCount; ++i)
    {
        const SerializedShaderRTBlendState& b = s.rtBlend[i];
        rtBlend[i] = RTBlend{BoundValue::From(b.srcBlend), BoundValue::From(b.destBlend), BoundValue::From(b.srcBlendAlpha),
                             BoundValue::From(b.destBlendAlpha), BoundValue::From(b.blendOp), BoundValue::From(b.blendOpAlpha),
                             BoundValue::From(b.colMask)};
    }
    alphaToMask = BoundValue::From(s.alphaToMask);
    zTest = BoundValue::From(s.zTest);
    zWrite = BoundValue::From(s.zWrite);
    stencilRef = BoundValue::From(s.stencilRef);
    if (stencilRef.nameID != -1 && (stencilRef.nameID & kPropertyNameTagMask) == 0)
        InsertSorted(usedPropertyIds, stencilRef.nameID);
    stencilReadMask = BoundValue::From(s.stencilReadMask);
    stencilWriteMask = BoundValue::From(s.stencilWriteMask);
    auto op = [](const SerializedStencilOp& o) {
        StencilOp r;
        r.comp = BoundValue::From(o.comp);
        r.pass = BoundValue::From(o.pass);
        r.fail = BoundValue::From(o.fail);
        r.zFail = BoundValue::From(o.zFail);
        return r;
    };
    stencilOp = op(s.stencilOp);
    stencilOpFront = op(s.stencilOpFront);
    stencilOpBack = op(s.stencilOpBack);
    gpuProgramID = s.gpuProgramID;
    const PassStateContext* context = GetPassStateContextPtr();
    const ShaderPropertySheet* global = context != nullptr ? &context->properties : nullptr;
    PrepareStateCache(0, global, global);
}

void PassState::SetProgram(int stage, Program* program)
{
    if (program == nullptr || !program->HasSubPrograms())
    {
        failed = true;
        return;
    }
    MergeFailedKeywords(*program);
    program->AddRef();
    if (programs[stage] != nullptr)
        programs[stage]->Release();
    programs[stage] = program;
    program->UpdateShadowVariantFlag();
}

void PassState::MergeFailedKeywords(const Program& program)
{
    const std::vector<ShaderKeywordSet> sets = program.CopyFailedKeywords();
    ReadWriteSpinLock::AutoWriteLock lock(failedLock);
    failedKeywordSets.insert(failedKeywordSets.end(), sets.begin(), sets.end());
}

bool PassState::HasFailedVariants() const
{
    ReadWriteSpinLock::AutoReadLock lock(failedLock);
    for (Program* p : programs)
        if (p != nullptr && p->ContainsAnyKeywords(failedKeywordSets))
            return true;
    return false;
}

void PassState::RemoveFailedVariants()
{
    if (!HasFailedVariants())
        return;
    std::vector<ShaderKeywordSet> sets;
    {
        ReadWriteSpinLock::AutoReadLock lock(failedLock);
        sets = failedKeywordSets;
    }
    for (Program* p : programs)
        if (p != nullptr)
        {
            p->RemoveSubProgramsWithKeywords(sets);
            if (!p->HasSubPrograms())
                failed = true;
        }
}

const DeviceStates* PassState::FindStateCache(int32_t key) const
{
    for (const DeviceStates& s : stateCache)
        if (s.key == key)
            return &s;
    return nullptr;
}

bool PassState::PrepareStateCache(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    if (FindStateCache(key) != nullptr)
        return false;
    DeviceStates states;
    if (IsGfxDevice())
        states = BuildDeviceStates(GetGfxDevice(), material, global);
    states.key = key;
    stateCache.push_back(states);
    return true;
}

void PassState::BuildDeviceDescriptions(const ShaderPropertySheet* m, const ShaderPropertySheet* g, GfxBlendState& blend, GfxDepthState& depth,
                                        GfxRasterState& raster, GfxStencilState& stencil) const
{
    blend = GfxBlendState();
    const int blendCount = separateBlend ? 8 : 1;
    for (int i = 0; i < blendCount; ++i)
    {
        const RTBlend& b = rtBlend[i];
        GfxRenderTargetBlend& t = blend.renderTarget[i];
        t.srcBlend = static_cast<uint8_t>(Clamp(ToInt(b.srcBlend.Resolve(m, g)), 0, 10));
        t.destBlend = static_cast<uint8_t>(Clamp(ToInt(b.destBlend.Resolve(m, g)), 0, 10));
        t.srcBlendAlpha = static_cast<uint8_t>(Clamp(ToInt(b.srcBlendAlpha.Resolve(m, g)), 0, 10));
        t.destBlendAlpha = static_cast<uint8_t>(Clamp(ToInt(b.destBlendAlpha.Resolve(m, g)), 0, 10));
        t.blendOp = static_cast<uint8_t>(Clamp(ToInt(b.blendOp.Resolve(m, g)), 0, 35));
        t.blendOpAlpha = static_cast<uint8_t>(Clamp(ToInt(b.blendOpAlpha.Resolve(m, g)), 0, 35));
        t.writeMask = static_cast<uint8_t>(Clamp(ToInt(b.colMask.Resolve(m, g)), 0, 15));
    }
    blend.separateMRTBlend = separateBlend ? 1 : 0;
    blend.alphaToMask = alphaToMask.Resolve(m, g) != 0.0f ? 1 : 0;

    depth.depthWrite = zWrite.Resolve(m, g) != 0.0f ? 1 : 0;
    depth.depthFunc = static_cast<uint8_t>(Clamp(ToInt(zTest.Resolve(m, g)), 0, 8));

    raster = GfxRasterState();
    raster.cullMode = Clamp(ToInt(culling.Resolve(m, g)), 0, 2);
    raster.depthBias = ToInt(offsetUnits.Resolve(m, g));
    raster.slopeScaledDepthBias = offsetFactor.Resolve(m, g);
    raster.depthClip = static_cast<uint8_t>(Clamp(ToInt(zClip.Resolve(m, g)), 0, 1));

    stencil = GfxStencilState();
    stencil.readMask = static_cast<uint8_t>(ToInt(stencilReadMask.Resolve(m, g)) & 0xFF);
    stencil.writeMask = static_cast<uint8_t>(ToInt(stencilWriteMask.Resolve(m, g)) & 0xFF);
    const StencilOp* front = &stencilOpFront;
    const StencilOp* back = &stencilOpBack;
    if (!stencilOp.IsDefault())
    {
        if (raster.cullMode == 0)
            front = back = &stencilOp;
        else if (raster.cullMode == 1)
            back = &stencilOp;
        else
            front = &stencilOp;
    }
    auto write = [&](const StencilOp& o, uint8_t& comp, uint8_t& pass, uint8_t& fail, uint8_t& zFail) {
        if (o.IsDefault())
            return;
        comp = static_cast<uint8_t>(Clamp(ToInt(o.comp.Resolve(m, g)), 0, 8));
        pass = static_cast<uint8_t>(Clamp(ToInt(o.pass.Resolve(m, g)), 0, 7));
        fail = static_cast<uint8_t>(Clamp(ToInt(o.fail.Resolve(m, g)), 0, 7));
        zFail = static_cast<uint8_t>(Clamp(ToInt(o.zFail.Resolve(m, g)), 0, 7));
        stencil.stencilEnable = 1;
    };
    write(*front, stencil.stencilFuncFront, stencil.stencilPassOpFront, stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
    write(*back, stencil.stencilFuncBack, stencil.stencilPassOpBack, stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
}

DeviceStates PassState::BuildDeviceStates(GfxDevice& device, const ShaderPropertySheet* m, const ShaderPropertySheet* g) const
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    BuildDeviceDescriptions(m, g, blend, depth, raster, stencil);
    DeviceStates out;
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
    return out;
}

void PassState::CollectStatePropertyIds(const ShaderPropertySheet* defaults, std::vector<int32_t>& shaderIds)
{
    auto visit = [&](const BoundValue& v) {
        if (v.nameID == -1 || (v.nameID & kPropertyNameTagMask) != 0)
            return;
        if (std::find(statePropertyIds.begin(), statePropertyIds.end(), v.nameID) == statePropertyIds.end())
            statePropertyIds.push_back(v.nameID);
        if (defaults == nullptr || defaults->FindFloatOffset(FastPropertyName::FromID(v.nameID)) < 0)
            readsUndeclaredProperties = true;
    };
    const int blendCount = separateBlend ? 8 : 1;
    for (int i = 0; i < blendCount; ++i)
    {
        const RTBlend& b = rtBlend[i];
        visit(b.srcBlend);
        visit(b.destBlend);
        visit(b.srcBlendAlpha);
        visit(b.destBlendAlpha);
        visit(b.colMask);
        visit(b.blendOp);
        visit(b.blendOpAlpha);
    }
    visit(alphaToMask);
    for (const BoundValue* v : {&zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip, &stencilReadMask, &stencilWriteMask})
        visit(*v);
    for (const StencilOp* o : {&stencilOp, &stencilOpFront, &stencilOpBack})
    {
        visit(o->comp);
        visit(o->pass);
        visit(o->fail);
        visit(o->zFail);
    }
    for (int32_t id : statePropertyIds)
        if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end())
            shaderIds.push_back(id);
}

bool PassState::HasShadowVariants() const
{
    for (Program* p : programs)
        if (p != nullptr && p->HasShadowVariants())
            return true;
    return false;
}

int PassState::ResolvePrograms(Shader* shader, SubProgram* out[6], PassStateContext& context)
{
    const ShaderKeywordSet requested = context.keywords;
    int retries = 0;
    bool retried = false;
    bool gaveUp = false;
    int errorResult = 1;
    for (;;)
    {
        bool restart = false;
        for (int i = 0; i < 6 && !restart; ++i)
        {
            out[i] = nullptr;
            if (programs[i] == nullptr)
                continue;
            ShaderKeywordSet rejected;
            int status = 0;
            out[i] = programs[i]->FindSubProgram(requested, &rejected, status);
            if (status == 2)
            {
                for (Program* p : programs)
                    if (p != nullptr)
                    {
                        p->AddFailedKeywords(requested);
                        p->AddFailedKeywords(rejected);
                    }
                for (int k = 0; k < 6; ++k)
                    out[k] = nullptr;
                ++retries;
                retried = true;
                if (retries < kMaxResolveRetries)
                    restart = true;
                else
                    gaveUp = true;
            }
        }
        if (restart)
            continue;
        if (!retried)
        {
            errorResult = 1;
            break;
        }
        for (Program* p : programs)
            if (p != nullptr)
                MergeFailedKeywords(*p);
        if (HasFailedVariants())
        {
            RemoveFailedVariants();
            if (failed)
                gaveUp = true;
            if (retries < kMaxResolveRetries && !gaveUp)
            {
                retried = false;
                continue;
            }
            errorResult = 2;
            goto useErrorShader;
        }
        if (failed || gaveUp)
        {
            errorResult = 2;
            goto useErrorShader;
        }
        errorResult = 2;
        break;
    }
    // Success check: a fragment-only GLSL program cannot draw.
    if (out[1] != nullptr || out[2] == nullptr)
        return 0;
    if (out[2]->gpuProgram == nullptr || out[2]->gpuProgram->m_Kind != 6)
        return 0;

useErrorShader:
    {
        for (int i = 0; i < 6; ++i)
            out[i] = nullptr;
        Shader* error = Shader::GetErrorShader();
        RuntimeShader* runtime = error != nullptr ? error->GetRuntimeShader() : nullptr;
        if (runtime != nullptr && !runtime->subShaders.empty() && !runtime->GetActiveSubShader().passes.empty())
        {
            Pass* errorPass = runtime->GetActiveSubShader().passes[0];
            for (int i = 0; i < 6; ++i)
            {
                Program* p = errorPass->state.programs[i];
                if (p != nullptr && p->GetSubProgramCount() > 0)
                {
                    out[i] = p->GetSubProgram(0);
                    out[i]->EnsureGpuProgram();
                }
            }
        }
        if (errorResult == 2)
            QueueShaderForRecheck(shader);
        else
            QueueShaderForErrorShader(shader);
        return errorResult;
    }
}

// ---- Pass ----

Pass::Pass(int32_t k) : kind(k) {}

Pass::~Pass() = default;

void Pass::Release()
{
    if (--referenceCount == 0)
        delete this;
}

void Pass::UpdateRequirements()
{
    auto it = tags.find(kLightModeTagID);
    lightMode = LightModeOfValue(it != tags.end() ? it->second : 0, it != tags.end());
    requirements = 0;
    auto contains = [this](int32_t key, const char* word) {
        auto t = tags.find(key);
        if (t == tags.end())
            return false;
        const core::string value = ToUpper(ShaderTagRegistry::GetName(t->second));
        return std::strstr(value.c_str(), word) != nullptr;
    };
    if (contains(kRequireOptionsTagID, "SOFTVEGETATION"))
        requirements |= 1u;
    if (contains(kPassFlagsTagID, "ONLYDIRECTIONAL"))
        requirements |= 2u;
}

bool Pass::IsSupported() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (kind == kGrab)
        return caps.npotRenderTextureSupport > 0;
    if (kind != kNormal)
        return false;
    if (state.programs[1] == nullptr || state.programs[2] == nullptr || state.failed)
        return false;
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    state.BuildDeviceDescriptions(nullptr, nullptr, blend, depth, raster, stencil);
    if (blend.separateMRTBlend && !caps.hasSeparateBlendPerTarget)
        return false;
    const int count = blend.separateMRTBlend ? 8 : 1;
    for (int i = 0; i < count; ++i)
    {
        const int op = blend.renderTarget[i].blendOp;
        const int opAlpha = blend.renderTarget[i].blendOpAlpha;
        if ((op == 3 || op == 4 || opAlpha == 3 || opAlpha == 4) && !caps.hasMinMaxBlendOps)
            return false;
        if (op >= 5 && op <= 20 && !caps.hasLogicBlendOps)
            return false;
        if (op >= 21 && op <= 35 && (opAlpha != op || !caps.hasAdvancedBlendOps))
            return false;
        if (opAlpha >= 21 && opAlpha <= 35 && opAlpha != op)
            return false;
    }
    return true;
}

GrabPassFunctions& GetGrabPassFunctions()
{
    static GrabPassFunctions functions;
    return functions;
}

int Pass::ApplyPass(Pass& pass, int32_t stateKey, const ShaderPropertySheet* materialSheet, PassStateContext& context, Shader* shader,
                    void* grabMap, SubProgram* out[6], const DeviceStateOverride* override)
{
    if (!IsGfxDevice())
        return -1;
    GfxDevice& device = GetGfxDevice();
    ++device.GetFrameStatsForWriting().SetPassCalls();
    SubProgram* chosen[6] = {};
    if (pass.kind != kNormal)
    {
        // A grab pass draws nothing: it only makes the grab texture the following passes read.
        if (pass.kind == kGrab)
        {
            const GrabPassFunctions& grab = GetGrabPassFunctions();
            if (grabMap != nullptr && grab.apply != nullptr)
                grab.apply(grabMap, pass.grabTextureName, context);
            else if (grabMap == nullptr && grab.immediate != nullptr)
                grab.immediate(pass.grabTextureName, context);
        }
        if (out != nullptr)
            for (int i = 0; i < 6; ++i)
                out[i] = nullptr;
        return -1;
    }
    if (pass.state.ResolvePrograms(shader, chosen, context) == 2)
        return -1;
    if (out != nullptr)
        for (int i = 0; i < 6; ++i)
            out[i] = chosen[i];

    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (chosen[stage] != nullptr)
        {
            gpuPrograms[stage] = chosen[stage]->gpuProgram;
            parameters[stage] = chosen[stage]->parameters;
        }
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
        threadable->SetShaders(gpuPrograms, parameters, materialSheet);
    else
        device.SetShadersMainThread(gpuPrograms, parameters, materialSheet);

    DeviceStates states;
    const ShaderPropertySheet* global = &context.properties;
    if (pass.state.readsUndeclaredProperties)
        states = pass.state.BuildDeviceStates(device, materialSheet, global);
    else if (const DeviceStates* cached = pass.state.FindStateCache(stateKey))
        states = *cached;
    else if (!pass.state.stateCache.empty())
        states = pass.state.stateCache[0];
    int stencilRef = ToInt(pass.state.stencilRef.Resolve(materialSheet, global));
    if (override != nullptr)
    {
        if (override->mask & 1)
            states.blend = override->blend;
        if (override->mask & 2)
            states.raster = override->raster;
        if (override->mask & 4)
            states.depth = override->depth;
        if (override->mask & 8)
        {
            states.stencil = override->stencil;
            stencilRef = override->stencilRef;
        }
    }
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetRasterState(states.raster);
    if (context.flag)
        device.SetStencilState(states.stencil, stencilRef);
    return chosen[1] != nullptr ? chosen[1]->inputChannelMask : -1;
}

// ---- SubShader ----

SubShader::SubShader()
{
    ResetUsageBlock();
}

SubShader::~SubShader()
{
    for (Pass* p : passes)
        p->Release();
}

void SubShader::ResetUsageBlock()
{
    ResetPerDrawLayoutResult(builtinUsage);
    validWord = 1;
}

SubShader* SubShader::Clone() const
{
    SubShader* copy = new SubShader();
    copy->validWord = validWord;
    copy->passes = passes;
    for (Pass* p : copy->passes)
        p->AddRef();
    copy->firstPassByLightMode = firstPassByLightMode;
    copy->passCount = static_cast<int32_t>(passes.size());
    copy->tags = tags;
    copy->lod = lod;
    copy->castsShadows = castsShadows;
    copy->shadowCasterPass = shadowCasterPass;
    copy->queue = -1;
    return copy;
}

void SubShader::CollectPassesByName(const core::string& passName, std::vector<Pass*>& out) const
{
    const core::string wanted = ToUpper(passName);
    for (Pass* p : passes)
        if (ToUpper(p->name) == wanted)
        {
            p->AddRef();
            out.push_back(p);
        }
}

void SubShader::BuildFirstPassByLightMode()
{
    firstPassByLightMode.clear();
    if (passes.empty())
        return;
    static const int32_t unlit = TagValueID("SRPDEFAULTUNLIT");
    int32_t maxValue = 0;
    std::vector<int32_t> values;
    for (Pass* p : passes)
    {
        auto it = p->tags.find(kLightModeTagID);
        const int32_t v = it != p->tags.end() ? it->second : unlit;
        values.push_back(v);
        maxValue = std::max(maxValue, v);
    }
    if (maxValue <= 0)
        return;
    firstPassByLightMode.assign(static_cast<size_t>(maxValue), -1);
    for (size_t i = passes.size(); i-- > 0;)
        if (values[i] >= 1)
            firstPassByLightMode[static_cast<size_t>(values[i] - 1)] = static_cast<int16_t>(i);
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    static const int32_t vertexValue = TagValueID("Vertex");
    static const int32_t vertexLMValue = TagValueID("VertexLM");
    static const int32_t vertexLMRGBMValue = TagValueID("VertexLMRGBM");
    static const int32_t shadowCasterValue = TagValueID("SHADOWCASTER");
    if (!passes.empty())
    {
        std::vector<int> removedModes;
        uint32_t removedPaths = 0;
        bool removedAny = false;
        for (size_t i = 0; i < passes.size();)
        {
            Pass* p = passes[i];
            p->UpdateRequirements();
            if (p->IsSupported())
            {
                ++i;
                continue;
            }
            auto it = p->tags.find(kLightModeTagID);
            if (it == p->tags.end() || it->second == vertexValue || it->second == vertexLMValue || it->second == vertexLMRGBMValue)
                return false;
            removedModes.push_back(p->lightMode);
            const int bit = RenderingPathBitOfLightMode(p->lightMode);
            if (bit >= 0)
                removedPaths |= 1u << bit;
            p->Release();
            passes.erase(passes.begin() + static_cast<long>(i));
            removedAny = true;
        }
        if (removedAny)
        {
            for (size_t i = 0; i < passes.size();)
            {
                Pass* p = passes[i];
                const int bit = RenderingPathBitOfLightMode(p->lightMode);
                const bool sameMode = std::find(removedModes.begin(), removedModes.end(), p->lightMode) != removedModes.end();
                if (sameMode || (bit >= 0 && (removedPaths & (1u << bit)) != 0))
                {
                    p->Release();
                    passes.erase(passes.begin() + static_cast<long>(i));
                }
                else
                    ++i;
            }
            BuildFirstPassByLightMode();
            shadowCasterPass = shadowCasterValue >= 1 && static_cast<size_t>(shadowCasterValue) <= firstPassByLightMode.size()
                                   ? firstPassByLightMode[static_cast<size_t>(shadowCasterValue - 1)]
                                   : -1;
        }
    }
    passCount = static_cast<int32_t>(passes.size());
    if (passes.empty() || (passes.size() == 1 && passes[0]->kind == Pass::kGrab))
    {
        for (Pass* p : passes)
            p->Release();
        passes.clear();
        passCount = 0;
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

void SubShader::Analyze(Shader* owner)
{
    static const int32_t shadowCasterValue = TagValueID("SHADOWCASTER");
    static const int32_t trueValue = TagValueID("true");
    pathMask = 0;
    forwardAddShadows = false;
    hasLitPass = false;
    bool sawAlways = false;
    for (Pass* p : passes)
    {
        const int bit = RenderingPathBitOfLightMode(p->lightMode);
        if (bit >= 0)
            pathMask |= 1u << bit;
        hasLitPass |= (pathMask & 0xDu) != 0;
        if (p->lightMode == kLightModeAlways)
            sawAlways = true;
        if (p->lightMode == kLightModeForwardBase && (p->requirements & 2u) != 0)
            forwardBaseOnlyDirectional = true;
        if (p->lightMode == kLightModeForwardAdd)
        {
            hasForwardAddPass = true;
            if (p->state.HasShadowVariants() || p->tags.find(kShadowSupportTagID) != p->tags.end())
                forwardAddShadows = true;
        }
    }
    if (pathMask == 0 && sawAlways)
        pathMask = 1u | 4u;
    shadowCasterPass = -1;
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i]->GetTag(kLightModeTagID) == shadowCasterValue && passes[i]->tags.count(kLightModeTagID) != 0)
        {
            shadowCasterPass = static_cast<int32_t>(i);
            break;
        }
    if (HasTag(kForceNoShadowCastingTagID) && GetTag(kForceNoShadowCastingTagID) == trueValue)
        castsShadows = false;
    queue = -1;
    if (HasTag(kQueueTagID))
    {
        const core::string text = ShaderTagRegistry::GetName(GetTag(kQueueTagID));
        int32_t parsed = 0;
        if (ParseQueueName(text.c_str(), parsed))
            queue = parsed;
        else
            DebugStringToFile(FormatString("Shader %s uses undefined Queue: '%s'", owner != nullptr ? owner->GetName() : "Unknown", text.c_str()).c_str(),
                              "", __LINE__, kError, owner != nullptr ? owner->GetInstanceID() : 0);
    }
}

// ---- RuntimeShader ----

RuntimeShader::RuntimeShader() = default;

RuntimeShader::~RuntimeShader()
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
    for (SubShader* s : removedSubShaders)
        delete s;
    for (SubShader* s : subShaders)
        delete s;
}

int32_t RuntimeShader::GetTag(int32_t key, bool activeOnly) const
{
    if (subShaders.empty())
        return 0;
    if (activeOnly)
    {
        if (activeSubShader < 0 || static_cast<size_t>(activeSubShader) >= subShaders.size())
            return 0;
        return GetActiveSubShader().GetTag(key);
    }
    for (SubShader* s : subShaders)
        if (s->HasTag(key))
            return s->GetTag(key);
    return 0;
}

int32_t RuntimeShader::GetSubShaderQueue(int index) const
{
    const int32_t q = subShaders[static_cast<size_t>(index)]->queue;
    return q == -1 ? queue : q;
}

ShaderPropertySheet* RuntimeShader::CloneDefaultProperties(MemLabelId label) const
{
    if (defaultProperties == nullptr)
        return VIVOV_NEW(ShaderPropertySheet, label, label);
    return VIVOV_NEW(ShaderPropertySheet, label, label, *defaultProperties);
}

void RuntimeShader::ResolveFallback(const char* shaderName, std::vector<int32_t>& dependencies, bool restricted)
{
    if (fallbackName.empty())
        return;
    Shader* fallback = ScriptMapper::FindShaderForReference(fallbackName, dependencies, restricted);
    if (fallback == nullptr)
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", shaderName, fallbackName.c_str());
        return;
    }
    RuntimeShader* other = fallback->GetRuntimeShader();
    if (other == nullptr)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", shaderName, fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + other->subShaders.size());
    for (SubShader* s : other->subShaders)
    {
        SubShader* copy = s->Clone();
        copy->fromFallback = true;
        subShaders.push_back(copy);
    }
}

void RuntimeShader::ResolveDependencies(const char* shaderName, std::vector<int32_t>& dependencyList, bool restricted)
{
    for (const Dependency& d : dependencies)
        if (ScriptMapper::FindShaderForReference(d.to, dependencyList, restricted) == nullptr)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", shaderName, d.from.c_str(), d.to.c_str());
    DeleteRemovedSubShaders();
    for (SubShader* s : subShaders)
        for (Pass* p : s->passes)
            p->state.CollectStatePropertyIds(defaultProperties, statePropertyIds);
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->RemoveUnsupportedPasses(name.c_str()))
        {
            removedSubShaders.push_back(subShaders[i]);
            subShaders.erase(subShaders.begin() + static_cast<long>(i));
        }
}

void RuntimeShader::DeleteRemovedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* s : removedSubShaders)
        delete s;
    removedSubShaders.clear();
}

void RuntimeShader::AnalyzeSubShaders(Shader* owner)
{
    static const int32_t trueValue = TagValueID("true");
    static const int32_t lodFadingValue = TagValueID("LodFading");
    hasLitSubShader = false;
    for (SubShader* s : subShaders)
    {
        s->Analyze(owner);
        hasLitSubShader |= s->hasLitPass;
    }
    const int32_t lodLimit = maximumLOD == -1 ? GetGlobalMaximumLOD() : maximumLOD;
    activeSubShader = -1;
    for (int path = 0; path < 6; ++path)
    {
        bestSubShaderPerPath[path] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            const SubShader& s = *subShaders[i];
            if (s.passes.empty() || s.lod > lodLimit)
                continue;
            if (s.HasTag(kRenderPipelineTagID) && !(ShaderTagRegistry::GetName(s.GetTag(kRenderPipelineTagID)) == GetGlobalRenderPipelineName()))
                continue;
            if (activeSubShader == -1)
                activeSubShader = static_cast<int32_t>(i);
            if ((s.pathMask & (1u << path)) != 0)
            {
                bestSubShaderPerPath[path] = static_cast<int32_t>(i);
                break;
            }
        }
    }
    for (int path = 2; path < 6; ++path)
    {
        if (bestSubShaderPerPath[path] == -1)
            continue;
        for (int k = 0; k < path; ++k)
            if (bestSubShaderPerPath[k] != -1 && bestSubShaderPerPath[k] < bestSubShaderPerPath[path])
            {
                bestSubShaderPerPath[path] = -1;
                break;
            }
    }
    if (activeSubShader == -1)
        activeSubShader = 0;
    queue = 2000;
    ignoreProjector = false;
    disableBatching = 0;
    if (subShaders.empty())
        return;
    const SubShader& active = GetActiveSubShader();
    if (active.HasTag(kQueueTagID))
    {
        const core::string text = ShaderTagRegistry::GetName(active.GetTag(kQueueTagID));
        int32_t parsed = 0;
        if (ParseQueueName(text.c_str(), parsed))
            queue = parsed;
        else
            DebugStringToFile(FormatString("Shader %s uses undefined Queue: '%s'", owner != nullptr ? owner->GetName() : "Unknown", text.c_str()).c_str(),
                              "", __LINE__, kError, owner != nullptr ? owner->GetInstanceID() : 0);
    }
    ignoreProjector = active.HasTag(kIgnoreProjectorTagID) && active.GetTag(kIgnoreProjectorTagID) == trueValue;
    if (active.HasTag(kDisableBatchingTagID))
    {
        const int32_t v = active.GetTag(kDisableBatchingTagID);
        disableBatching = v == trueValue ? 1 : (v == lodFadingValue ? 2 : 0);
    }
}

void RuntimeShader::PrepareStateCaches(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (SubShader* s : subShaders)
        for (Pass* p : s->passes)
            if (p->kind == Pass::kNormal)
                p->state.PrepareStateCache(key, material, global);
}

// ---- queue names ----

bool ParseQueueName(const char* text, int32_t& out)
{
    if (text == nullptr)
        return false;
    const core::string upper = ToUpper(core::string(text));
    static const struct
    {
        const char* name;
        int32_t queue;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    for (const auto& q : kQueues)
    {
        const size_t n = std::strlen(q.name);
        if (std::strncmp(upper.c_str(), q.name, n) != 0)
            continue;
        if (upper.size() == n)
        {
            out = q.queue;
            return true;
        }
        const char* start = upper.c_str() + n;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(start, &end, 10);
        if (end != start)
        {
            out = q.queue + static_cast<int32_t>(v);
            return true;
        }
    }
    return false;
}

// ---- hashes ----

uint32_t ComputeStatePropertyHash(const std::vector<int32_t>& ids, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    if (ids.empty())
        return 0;
    std::vector<uint32_t> bits;
    bits.reserve(ids.size());
    for (int32_t id : ids)
    {
        BoundValue v;
        v.nameID = id;
        const float f = v.Resolve(material, global);
        uint32_t b;
        std::memcpy(&b, &f, 4);
        bits.push_back(b);
    }
    return XXH32(bits.data(), bits.size() * 4, kShaderHashSeed);
}

uint32_t ComputeProgramsHash(const Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* material)
{
    std::vector<uint8_t> buffer;
    const void* address = &pass.state;
    buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(&address), reinterpret_cast<const uint8_t*>(&address) + sizeof(address));
    buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(keywords.words), reinterpret_cast<const uint8_t*>(keywords.words) + 32);
    for (Program* p : pass.state.programs)
    {
        if (p == nullptr || material == nullptr)
            continue;
        int status = 0;
        SubProgram* sub = p->FindBestSubProgram(keywords);
        (void)status;
        if (sub == nullptr)
            continue;
        std::vector<uint8_t> values;
        WriteSheetParameterValues(*sub->parameters, *material, values);
        buffer.insert(buffer.end(), values.begin(), values.end());
    }
    return XXH32(buffer.data(), buffer.size(), kShaderHashSeed);
}
