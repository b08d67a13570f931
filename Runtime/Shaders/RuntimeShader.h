#pragma once
// The parsed shader a Shader asset draws with: sub-shaders of passes, each pass with its render
// state (constants or material-property-bound values, turned into device state objects) and one
// Program per stage holding the compiled variants (SubPrograms) chosen by keywords. Built once from
// the stored form; fall-backs appended, unsupported passes and sub-shaders removed, then analysed for
// rendering paths, active sub-shader and queue.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CoreString.h"

class Shader;
struct PassStateContext;
struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;
struct SerializedShaderState;
struct SerializedShaderFloatValue;
struct SerializedProgram;
struct SerializedSubProgram;
class GfxDevice;

typedef std::map<int32_t, int32_t> ShaderTagMap;

enum LightModeIndex : int32_t
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrepassBase,
    kLightModePrepassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeMotionVectors,
    kLightModeNeverExecuted,
    kLightModeSRPDefaultUnlit,
};
// Rendering-path bit of a light mode, -1 for none.
int RenderingPathBitOfLightMode(int lightMode);

// ---- variants ----

struct MaterialTextureBinding
{
    int32_t materialTextureIndex = -1;
    int16_t bindingIndex = -1;
    int16_t samplerIndex = -1;
};

class SubProgram
{
public:
    enum { kMaxMaterialTextures = 64, kBuiltinTextureSlots = 7 };

    SubProgram(const char* label, int32_t gpuProgramType, const std::vector<uint8_t>& code, std::vector<int32_t>* usedPropertyIds,
               const ShaderKeywordSet& keywords);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GPU program through the device's program creation when there is none.
    void EnsureGpuProgram();
    void ResetBuiltinBindings();
    // False (nothing added) when the 64 entries are used.
    bool AddMaterialTextureBinding(const MaterialTextureBinding& entry);

    GpuProgramParameters* parameters;
    int32_t inputChannelMask = -1;
    GpuProgram* gpuProgram = nullptr;
    int32_t vertexAttributeLocations[kShaderChannelCount];
    ShaderKeywordSet keywords;
    int32_t gpuProgramType = 0;
    std::vector<uint8_t> code;
    core::string label;
    std::vector<int32_t>* usedPropertyIds = nullptr;
    int32_t builtinTextureCount = 0;
    int32_t builtinTextureSlots[kBuiltinTextureSlots];
    int32_t bufferBindings[2];
    int32_t materialTextureCount = 0;
    MaterialTextureBinding materialTextures[kMaxMaterialTextures];
};

class Program
{
public:
    Program(int capacity, int stage);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the program at the last reference.
    void Release();

    void AddSubProgram(SubProgram* subProgram);
    bool HasSubPrograms() const { return m_SubProgramOffered && !m_SubPrograms.empty(); }
    void UpdateShadowVariantFlag();
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    bool ContainsAnyKeywords(const std::vector<ShaderKeywordSet>& sets) const;
    void RemoveSubProgramsWithKeywords(const std::vector<ShaderKeywordSet>& sets);
    void AddFailedKeywords(const ShaderKeywordSet& set);
    std::vector<ShaderKeywordSet> CopyFailedKeywords() const;
    // The keyword match (score = matches - 16 x extras); failed sets are never chosen.
    SubProgram* FindBestSubProgram(const ShaderKeywordSet& requested) const;
    // Status 0 found or nothing to find; 2 the chosen variant's GPU program was rejected.
    SubProgram* FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* rejected, int& status);

    int32_t gpuProgramID = -1;
    int32_t stage = 0;
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    SubProgram* GetSubProgram(size_t i) const { return m_SubPrograms[i]; }

private:
    void ClearCache();
    SubProgram** CacheFind(const ShaderKeywordSet& key, uint32_t hash);
    void CacheInsert(const ShaderKeywordSet& key, uint32_t hash, SubProgram* value);

    struct CacheEntry
    {
        ShaderKeywordSet key;
        uint32_t hash = 0;
        SubProgram* value = nullptr;
    };

    std::atomic<int32_t> m_ReferenceCount{1};
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_KeywordSets;
    std::vector<CacheEntry> m_Cache;
    size_t m_CacheUsed = 0;
    std::vector<ShaderKeywordSet> m_FailedSets;
    mutable ReadWriteSpinLock m_FailedLock;
    bool m_SubProgramOffered = false;
    bool m_HasShadowVariants = false;
};

// ---- pass state ----

// A state value: a constant, or the float value of a property (material sheet, then global sheet,
// 0 when neither has it).
struct BoundValue
{
    int32_t nameID = -1;
    float constant = 0.0f;
    BoundValue() = default;
    explicit BoundValue(float c) : constant(c) {}
    static BoundValue From(const SerializedShaderFloatValue& v);
    float Resolve(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    bool IsConstant(float c) const { return nameID == -1 && constant == c; }
};

struct DeviceStateOverride
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilRef = 0;
    // Bit 0 blend, 1 raster, 2 depth, 3 stencil and reference.
    int32_t mask = 0;
};

struct DeviceStates
{
    int32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

class Pass;
class SubShader;
class RuntimeShader;

class PassState
{
public:
    struct StencilOp
    {
        BoundValue comp{8}, pass{0}, fail{0}, zFail{0};
        bool IsDefault() const { return comp.IsConstant(8) && pass.IsConstant(0) && fail.IsConstant(0) && zFail.IsConstant(0); }
    };
    struct RTBlend
    {
        BoundValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
    };

    PassState() = default;
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    void InitFromSerialized(const SerializedShaderState& state, std::vector<int32_t>& usedPropertyIds);
    void SetProgram(int stage, Program* program);
    void MergeFailedKeywords(const Program& program);
    bool HasFailedVariants() const;
    void RemoveFailedVariants();
    bool PrepareStateCache(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    DeviceStates BuildDeviceStates(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    void BuildDeviceDescriptions(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxBlendState& blend,
                                 GfxDepthState& depth, GfxRasterState& raster, GfxStencilState& stencil) const;
    void CollectStatePropertyIds(const ShaderPropertySheet* defaults, std::vector<int32_t>& shaderStatePropertyIds);
    // 0 resolved, 1 resolved with the error shader, 2 failed.
    int ResolvePrograms(Shader* shader, SubProgram* out[6], PassStateContext& context);
    bool HasShadowVariants() const;
    const DeviceStates* FindStateCache(int32_t key) const;

    std::vector<DeviceStates> stateCache;
    BoundValue stencilRef{0};
    Program* programs[6] = {};
    bool failed = false;
    std::vector<int32_t> statePropertyIds;
    bool readsUndeclaredProperties = false;
    RTBlend rtBlend[8];
    BoundValue alphaToMask{0};
    bool separateBlend = false;
    BoundValue zWrite{0}, zTest{0}, culling{0}, offsetUnits{0}, offsetFactor{0}, zClip{1};
    BoundValue stencilReadMask{255}, stencilWriteMask{255};
    StencilOp stencilOp, stencilOpFront, stencilOpBack;
    int32_t gpuProgramID = -1;
    std::vector<ShaderKeywordSet> failedKeywordSets;
    mutable ReadWriteSpinLock failedLock;
};

class Pass
{
public:
    enum Kind : int32_t { kNormal = 0, kGrab = 2 };
    explicit Pass(int32_t kind);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    void AddRef() { ++referenceCount; }
    void Release();

    void UpdateRequirements();
    bool IsSupported() const;
    // The vertex input channel mask, or -1 when nothing is applied.
    static int ApplyPass(Pass& pass, int32_t stateKey, const ShaderPropertySheet* materialSheet, PassStateContext& context, Shader* shader,
                         void* grabMap, SubProgram* out[6], const DeviceStateOverride* override);
    int32_t GetTag(int32_t key) const
    {
        auto it = tags.find(key);
        return it != tags.end() ? it->second : 0;
    }

    PassState state;
    int32_t lightMode = kLightModeAlways;
    uint32_t requirements = 0;
    ShaderTagMap tags;
    core::string name;
    int32_t kind = kNormal;
    int32_t referenceCount = 1;
    int32_t grabTextureName = -1;
    std::vector<int32_t> usedPropertyIds;
    bool hasInstancingVariant = false;
    bool hasProceduralInstancingVariant = false;
};

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    SubShader* Clone() const;
    void ResetUsageBlock();
    void CollectPassesByName(const core::string& passName, std::vector<Pass*>& out) const;
    bool RemoveUnsupportedPasses(const char* shaderName);
    void Analyze(Shader* owner);
    void BuildFirstPassByLightMode();
    int32_t GetTag(int32_t key) const
    {
        auto it = tags.find(key);
        return it != tags.end() ? it->second : 0;
    }
    bool HasTag(int32_t key) const { return tags.find(key) != tags.end(); }

    int32_t builtinUsage[11];
    int32_t validWord = 1;
    std::vector<Pass*> passes;
    std::vector<int16_t> firstPassByLightMode;
    int32_t passCount = 0;
    ShaderTagMap tags;
    int32_t lod = 0;
    uint32_t pathMask = 0;
    bool fromFallback = false;
    bool hasForwardAddPass = false;
    bool forwardBaseOnlyDirectional = false;
    bool forwardAddShadows = false;
    bool hasLitPass = false;
    bool castsShadows = true;
    int32_t shadowCasterPass = -1;
    int32_t queue = -1;
};

class RuntimeShader
{
public:
    struct Dependency
    {
        core::string from;
        core::string to;
    };

    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    int32_t GetTag(int32_t key, bool activeOnly) const;
    int32_t GetSubShaderQueue(int index) const;
    ShaderPropertySheet* CloneDefaultProperties(MemLabelId label) const;

    void ResolveFallback(const char* shaderName, std::vector<int32_t>& dependencies, bool restricted);
    void ResolveDependencies(const char* shaderName, std::vector<int32_t>& dependencies, bool restricted);
    void RemoveUnsupportedSubShaders();
    void DeleteRemovedSubShaders();
    void AnalyzeSubShaders(Shader* owner);
    void PrepareStateCaches(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    SubShader& GetActiveSubShader() const { return *subShaders[static_cast<size_t>(activeSubShader)]; }

    std::vector<SubShader*> subShaders;
    std::vector<SubShader*> removedSubShaders;
    int32_t bestSubShaderPerPath[6] = {-1, -1, -1, -1, -1, -1};
    int32_t activeSubShader = 0;
    int32_t queue = 2000;
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    int32_t disableBatching = 0;
    bool hasLitSubShader = false;
    std::vector<int32_t> statePropertyIds;
    ShaderPropertySheet* defaultProperties = nullptr;
    core::string name;
    core::string customEditorName;
    core::string fallbackName;
    std::vector<Dependency> dependencies;
};

// ---- construction from the stored form ----

RuntimeShader* CreateRuntimeShader(const SerializedShader& source, std::vector<int32_t>& dependencies, bool restricted, Shader* shader);
RuntimeShader* BuildRuntimeShader(const SerializedShader& source, std::vector<int32_t>& dependencies, bool restricted, Shader* shader);

// "BACKGROUND" 1000, "GEOMETRY" 2000, "ALPHATEST" 2450, "TRANSPARENT" 3000, "OVERLAY" 4000, each
// optionally followed by a signed number (case-insensitive). False (out untouched) otherwise.
bool ParseQueueName(const char* text, int32_t& out);

int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);
void ResetGlobalMaximumLOD();
void AllowGlobalMaximumLODReset();
const core::string& GetGlobalRenderPipelineName();

// Hash of the resolved float values of the ids (0 for none); xxHash32, seed 0x8F37154B.
uint32_t ComputeStatePropertyHash(const std::vector<int32_t>& ids, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
// Hash over the pass state, the keywords and the material values the chosen variants read.
uint32_t ComputeProgramsHash(const Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* material);
