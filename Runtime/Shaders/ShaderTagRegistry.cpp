#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

int32_t kLightModeTagID = 0;
int32_t kShadowCasterTagID = 0;
int32_t kShadowCollectorTagID = 0;
int32_t kVertexTagID = 0;
int32_t kVertexLMTagID = 0;
int32_t kVertexLMRGBMTagID = 0;
int32_t kTrueTagID = 0;
int32_t kQueueTagID = 0;
int32_t kRequireOptionsTagID = 0;
int32_t kForceNoShadowCastingTagID = 0;
int32_t kIgnoreProjectorTagID = 0;
int32_t kShadowSupportTagID = 0;
int32_t kPassFlagsTagID = 0;
int32_t kRenderTypeTagID = 0;
int32_t kDisableBatchingTagID = 0;
int32_t kLodFadingTagID = 0;
int32_t kRenderPipelineTagID = 0;
int32_t LightModeTagIDs[kLightModeCount] = {};

namespace
{
struct TagLess
{
    bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
};
typedef std::map<const char*, int32_t, TagLess> TagMap;
TagMap* s_Tags = nullptr;
ReadWriteSpinLock s_TagLock;

const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE",
    "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS",
    "NEVEREXECUTED", "SRPDEFAULTUNLIT"};
} // namespace

namespace ShaderTagRegistry
{
int32_t GetID(const char* name)
{
    if (name == nullptr || name[0] == 0 || s_Tags == nullptr)
        return 0;
    {
        ReadWriteSpinLock::AutoReadLock lock(s_TagLock);
        auto it = s_Tags->find(name);
        if (it != s_Tags->end())
            return it->second;
    }
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(VIVOV_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    ReadWriteSpinLock::AutoWriteLock lock(s_TagLock);
    auto it = s_Tags->find(name);
    if (it != s_Tags->end())
    {
        VIVOV_FREE(kMemShader, copy);
        return it->second;
    }
    const int32_t id = (int32_t)s_Tags->size();
    s_Tags->emplace(copy, id);
    return id;
}

core::string GetName(int32_t id)
{
    if (id == 0)
        return core::string();
    if (s_Tags != nullptr)
    {
        ReadWriteSpinLock::AutoReadLock lock(s_TagLock);
        for (const auto& entry : *s_Tags)
            if (entry.second == id)
                return core::string(entry.first);
    }
    return core::string("<unknown tag>");
}

void Initialize()
{
    if (s_Tags != nullptr)
        return;
    s_Tags = new TagMap();
    GetID("<invalid>");
    int32_t* const fixed[] = {
        &kLightModeTagID, &kShadowCasterTagID, &kShadowCollectorTagID, &kVertexTagID, &kVertexLMTagID,
        &kVertexLMRGBMTagID, &kTrueTagID, &kQueueTagID, &kRequireOptionsTagID, &kForceNoShadowCastingTagID,
        &kIgnoreProjectorTagID, &kShadowSupportTagID, &kPassFlagsTagID, &kRenderTypeTagID,
        &kDisableBatchingTagID, &kLodFadingTagID, &kRenderPipelineTagID};
    const char* const names[] = {
        "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true",
        "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
        "PASSFLAGS", "RenderType", "DisableBatching", "LodFading", "RenderPipeline"};
    for (size_t i = 0; i < std::size(names); ++i)
        *fixed[i] = GetID(names[i]);
    for (int i = 0; i < kLightModeCount; ++i)
        LightModeTagIDs[i] = GetID(kLightModeNames[i]);
}

void Cleanup()
{
    if (s_Tags == nullptr)
        return;
    for (auto& entry : *s_Tags)
        VIVOV_FREE(kMemShader, const_cast<char*>(entry.first));
    delete s_Tags;
    s_Tags = nullptr;
}

bool Exists() { return s_Tags != nullptr; }
} // namespace ShaderTagRegistry

void RegisterShaderTagRegistryStaticInit()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, [](void*) { ShaderTagRegistry::Initialize(); },
                             [](void*) { ShaderTagRegistry::Cleanup(); }, 0, nullptr);
}

core::string ToUpper(const core::string& text)
{
    core::string result(text);
    for (size_t i = 0; i < result.size(); ++i)
        if (result[i] >= 'a' && result[i] <= 'z')
            result[i] = (char)(result[i] - 'a' + 'A');
    return result;
}
