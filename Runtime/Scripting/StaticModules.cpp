#include "Runtime/Scripting/StaticModules.h"

#include <cstring>
#include <utility>

#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Modules/ModuleManager.h"

namespace
{
// Never registered: its type index stays unassigned, so its pairs never take effect.
TypeRecord g_Absent;

#define P(a, b) {&NativeType::a, &NativeType::b}
#define A(b) {&g_Absent, &NativeType::b}

const ComponentRequirementPair kCorePairs[] = {
    A(Transform), P(Camera, Transform), P(FlareLayer, Camera), P(GUIElement, Transform), P(GUITexture, Transform),
    P(GUILayer, Camera), P(TrailRenderer, Transform), P(LineRenderer, Transform), P(Renderer, Transform),
    P(Light, Transform), P(Light, Transform), P(MeshFilter, Transform), A(Transform), A(Transform),
    P(MeshRenderer, Transform), P(SpriteRenderer, Transform), P(SpriteRenderer, Transform), P(SortingGroup, Transform),
};
const ComponentRequirementPair kParticleSystemPairs[] = {
    P(ParticleSystem, Transform), P(ParticleSystem, Transform), P(ParticleSystemRenderer, Transform),
    P(ParticleSystemRenderer, Transform), P(ParticleSystemRenderer, Transform), A(Transform),
};
const ComponentRequirementPair kPhysicsPairs[] = {
    P(Rigidbody, Transform), P(Collider, Transform), P(CharacterController, Transform), P(MeshCollider, Transform),
    A(Transform), P(BoxCollider, Transform), A(Transform), A(Rigidbody), P(Joint, Rigidbody),
    A(Rigidbody), A(Rigidbody), A(Rigidbody), A(Rigidbody), A(Rigidbody),
};
const ComponentRequirementPair kAnimationPairs[] = {
    A(Transform), A(Transform), A(Transform), A(Transform), A(Transform), A(Transform),
};
const ComponentRequirementPair kAudioPairs[] = {
    P(AudioListener, Transform), P(AudioSource, Transform), A(Transform), A(AudioBehaviour), A(AudioBehaviour),
    A(AudioBehaviour), A(AudioBehaviour), A(AudioBehaviour), A(AudioBehaviour),
};
const ComponentRequirementPair kPhysics2DPairs[] = {
    P(Rigidbody2D, Transform), P(Collider2D, Transform), P(CircleCollider2D, Transform),
    P(CapsuleCollider2D, Transform), P(EdgeCollider2D, Transform), P(BoxCollider2D, Transform),
    P(PolygonCollider2D, Transform), A(Rigidbody2D), A(Transform),
    P(Joint2D, Transform), P(Joint2D, Rigidbody2D), P(AnchoredJoint2D, Transform), P(AnchoredJoint2D, Rigidbody2D),
    A(Transform), A(Rigidbody2D), P(DistanceJoint2D, Transform), P(DistanceJoint2D, Rigidbody2D),
    A(Transform), A(Rigidbody2D), P(HingeJoint2D, Transform), P(HingeJoint2D, Rigidbody2D),
    A(Transform), A(Rigidbody2D), A(Transform), A(Rigidbody2D), P(TargetJoint2D, Transform),
    P(TargetJoint2D, Rigidbody2D), A(Transform), A(Rigidbody2D), P(WheelJoint2D, Transform),
    P(WheelJoint2D, Rigidbody2D), A(Rigidbody2D),
};
const ComponentRequirementPair kSpriteMaskPairs[] = {P(SpriteMask, Transform)};
const ComponentRequirementPair kTextRenderingPairs[] = {P(GUIText, Transform), P(TextMesh, Transform),
                                                        P(TextMesh, MeshRenderer)};
const ComponentRequirementPair kVideoPairs[] = {P(VideoPlayer, Transform)};
const ComponentRequirementPair kUIPairs[] = {P(Canvas, RectTransform)};
#undef P
#undef A

static_assert(sizeof(kCorePairs) / sizeof(kCorePairs[0]) == 18);
static_assert(sizeof(kParticleSystemPairs) / sizeof(kParticleSystemPairs[0]) == 6);
static_assert(sizeof(kPhysicsPairs) / sizeof(kPhysicsPairs[0]) == 14);
static_assert(sizeof(kAudioPairs) / sizeof(kAudioPairs[0]) == 9);
static_assert(sizeof(kPhysics2DPairs) / sizeof(kPhysics2DPairs[0]) == 32);

template<size_t N>
constexpr ModuleComponentRequirements Record(const ComponentRequirementPair (&pairs)[N])
{
    return {pairs, static_cast<uint32_t>(N)};
}
constexpr ModuleComponentRequirements kNone = {nullptr, 0};

struct StaticModule : ModuleDescriptor
{
    ModuleComponentRequirements requirements;
    bool initialized = false;
    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
};

// Registration order of the statically linked modules.
StaticModule g_Modules[] = {
    {{"Core"}, Record(kCorePairs)},
    {{"AI"}, kNone},
    {{"Animation"}, Record(kAnimationPairs)},
    {{"AssetBundle"}, kNone},
    {{"Audio"}, Record(kAudioPairs)},
    {{"ParticleSystem"}, Record(kParticleSystemPairs)},
    {{"Physics"}, Record(kPhysicsPairs)},
    {{"Physics2D"}, Record(kPhysics2DPairs)},
    {{"SpriteMask"}, Record(kSpriteMaskPairs)},
    {{"TextRendering"}, Record(kTextRenderingPairs)},
    {{"UI"}, Record(kUIPairs)},
    {{"VivovConnect"}, kNone},
    {{"VivovWebRequest"}, kNone},
    {{"Video"}, Record(kVideoPairs)},
    {{"JSONSerialize"}, kNone},
    {{"VivovAnalytics"}, kNone},
    {{"IMGUI"}, kNone},
    {{"ImageConversion"}, kNone},
    {{"VivovWebRequestAssetBundle"}, kNone},
    {{"VivovWebRequestTexture"}, kNone},
    {{"ScreenCapture"}, kNone},
    {{"GameCenter"}, kNone},
    {{"TextCore"}, kNone},
    {{"Grid"}, kNone},
    {{"TLS"}, kNone},
    {{"PerformanceReporting"}, kNone},
    {{"CrashReporting"}, kNone},
};
constexpr size_t kModuleCount = sizeof(g_Modules) / sizeof(g_Modules[0]);
static_assert(kModuleCount == 27, "27 statically linked modules");

void EmptyHook()
{
}

// Module start-up and shut-down work belongs to the modules; the flags make each run once.
template<size_t I>
void InitializeModule()
{
    if (g_Modules[I].initialized)
        return;
    g_Modules[I].initialized = true;
    if (g_Modules[I].initialize != nullptr)
        g_Modules[I].initialize();
}

template<size_t I>
void CleanupModule()
{
    if (!g_Modules[I].initialized)
        return;
    g_Modules[I].initialized = false;
    if (g_Modules[I].cleanup != nullptr)
        g_Modules[I].cleanup();
}

template<size_t... I>
void RegisterAll(std::index_sequence<I...>)
{
    ModuleManager& manager = GetModuleManager();
    auto one = [&manager](size_t index, void (*init)(), void (*cleanup)()) {
        if (index == 0)
            RegisterModuleCore();
        else
            RegisterModule(manager, &g_Modules[index], &EmptyHook, init, cleanup);
    };
    (one(I, &InitializeModule<I>, &CleanupModule<I>), ...);
}

bool IsStaticModuleDescriptor(const ModuleDescriptor* d)
{
    for (const StaticModule& m : g_Modules)
        if (&m == d)
            return true;
    return false;
}

void VisitRecord(const ModuleComponentRequirements& r, ComponentRequirementFunc func, void* userData)
{
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const ComponentRequirementPair& p = r.pairs[i];
        if (p.component->typeIndex == kTypeIndexUnassigned || p.required->typeIndex == kTypeIndexUnassigned)
            continue;
        func(userData, p.component, p.required);
    }
}
} // namespace

const ModuleComponentRequirements* GetModuleComponentRequirements(const char* moduleName)
{
    for (const StaticModule& m : g_Modules)
        if (std::strcmp(m.name, moduleName) == 0)
            return &m.requirements;
    return nullptr;
}

void RegisterStaticModules()
{
    RegisterAll(std::make_index_sequence<kModuleCount>());
}

void InstallStaticModuleList()
{
    SetRegisterStaticModules(&RegisterStaticModules);
}

void SetStaticModuleCallbacks(const char* moduleName, void (*initialize)(), void (*cleanup)())
{
    for (StaticModule& m : g_Modules)
    {
        if (std::strcmp(m.name, moduleName) == 0)
        {
            m.initialize = initialize;
            m.cleanup = cleanup;
        }
    }
}

bool IsStaticModuleInitialized(const char* moduleName)
{
    if (std::strcmp(moduleName, "Core") == 0)
        return IsCoreModuleInitialized;
    for (const StaticModule& m : g_Modules)
        if (std::strcmp(m.name, moduleName) == 0)
            return m.initialized;
    return false;
}

void ForEachComponentRequirement(ComponentRequirementFunc func, void* userData)
{
    VisitRecord(g_Modules[0].requirements, func, userData);
    const ModuleManager& manager = GetModuleManager();
    for (size_t i = 0; i < manager.modules.size(); ++i)
    {
        const ModuleDescriptor* d = manager.modules[i];
        if (d != &g_Modules[0] && IsStaticModuleDescriptor(d))
            VisitRecord(static_cast<const StaticModule*>(d)->requirements, func, userData);
    }
}

const TypeRecord* GetAbsentComponentType()
{
    return &g_Absent;
}
