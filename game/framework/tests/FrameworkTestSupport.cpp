// Fakes behind the script-side audio, sprite, sorting-group and camera calls, and the stand-in
// native components that let those components sit on test objects.

#include "game/framework/tests/FrameworkTestSupport.h"
#include "scripting/engine/Rect.h"

#include <mutex>
#include <string>

#include "Modules/Audio/AudioSource.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "game/framework/FrameworkRegistration.h"
#include "game/services/text/Localization.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/InternalCalls.h"

using Managed::ManagedObject;

namespace
{
// Plain components standing in for the drawing modules' components.
template<const TypeRecord* Record, class Base>
class StandIn : public Base
{
public:
    explicit StandIn(MemLabelId label) : Base(label) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetTypeVirtual() const override { return Record; }
};
// A behaviour that no manager updates.
class PlainBehaviour : public Behaviour
{
public:
    explicit PlainBehaviour(MemLabelId label) : Behaviour(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
using StandInRenderer = StandIn<&NativeType::Renderer, Vivov::Component>;
using StandInSpriteRenderer = StandIn<&NativeType::SpriteRenderer, Vivov::Component>;
using StandInSortingGroup = StandIn<&NativeType::SortingGroup, PlainBehaviour>;
using StandInCamera = StandIn<&NativeType::Camera, PlainBehaviour>;

template<class T>
void BindStandIn()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<T>;
    b.size = sizeof(T);
    BindNativeClass(*const_cast<TypeRecord*>(T::GetTypeStatic()), b);
}

class StandInSprite : public NamedObject
{
public:
    explicit StandInSprite(MemLabelId label) : NamedObject(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Sprite; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Sprite; }
};

// Bound before main, so before the test environment registers the class table.
const bool g_Bound = [] {
    BindAudioClasses();
    BindPhysics2DClasses();
    BindStandIn<StandInRenderer>();
    BindStandIn<StandInSpriteRenderer>();
    BindStandIn<StandInSortingGroup>();
    BindStandIn<StandInCamera>();
    BindStandIn<StandInSprite>();
    return true;
}();

double g_Now = 0.0;
float g_DeltaTime = 0.1f;
float g_CameraSize = 5.0f;
std::map<ManagedObject*, FrameworkTest::FakeSource> g_Sources;
std::map<ManagedObject*, FrameworkTest::FakeRenderer> g_Renderers;
std::map<ManagedObject*, FrameworkTest::FakeGroup> g_Groups;
std::map<ManagedObject*, float> g_ClipLengths;
std::map<ManagedObject*, uint32_t> g_SpriteVertices; // strong handles
std::map<ManagedObject*, uint32_t> g_SpriteUV;
std::map<ManagedObject*, uint32_t> g_SpriteTriangles;
std::map<ManagedObject*, FrameworkTest::FakeMesh> g_Meshes;

FrameworkTest::FakeSource& S(ManagedObject* self) { return g_Sources[self]; }
FrameworkTest::FakeRenderer& R(ManagedObject* self) { return g_Renderers[self]; }
FrameworkTest::FakeGroup& G(ManagedObject* self) { return g_Groups[self]; }

float ClipLength(ManagedObject* clip)
{
    auto it = g_ClipLengths.find(clip);
    return it != g_ClipLengths.end() ? it->second : 0.0f;
}

bool IsPlaying(ManagedObject* self)
{
    FrameworkTest::FakeSource& s = S(self);
    if (!s.playing)
        return false;
    if (!s.loop && g_Now - s.startedAt >= ClipLength(s.clip))
        s.playing = false;
    return s.playing;
}

// Under the short name and under the full name with the parameter list that the script side binds.
template<class T>
void Add(const char* name, T fn, const char* parameters = "()")
{
    Managed::AddInternalCall(name, reinterpret_cast<const void*>(fn));
    Managed::AddInternalCall((std::string(name) + parameters).c_str(), reinterpret_cast<const void*>(fn));
}

void InstallCalls()
{
    Add("VivovEngine.AudioSource::get_loop", +[](ManagedObject* s) { return S(s).loop; });
    Add("VivovEngine.AudioSource::set_loop", +[](ManagedObject* s, bool v) { S(s).loop = v; }, "(System.Boolean)");
    Add("VivovEngine.AudioSource::get_rolloffMode", +[](ManagedObject* s) { return S(s).rolloff; });
    Add("VivovEngine.AudioSource::set_rolloffMode", +[](ManagedObject* s, int32_t v) { S(s).rolloff = v; }, "(VivovEngine.AudioRolloffMode)");
    Add("VivovEngine.AudioSource::get_minDistance", +[](ManagedObject* s) { return S(s).minDistance; });
    Add("VivovEngine.AudioSource::set_minDistance", +[](ManagedObject* s, float v) { S(s).minDistance = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_maxDistance", +[](ManagedObject* s) { return S(s).maxDistance; });
    Add("VivovEngine.AudioSource::set_maxDistance", +[](ManagedObject* s, float v) { S(s).maxDistance = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_spread", +[](ManagedObject* s) { return S(s).spread; });
    Add("VivovEngine.AudioSource::set_spread", +[](ManagedObject* s, float v) { S(s).spread = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_spatialBlend", +[](ManagedObject* s) { return S(s).spatialBlend; });
    Add("VivovEngine.AudioSource::set_spatialBlend", +[](ManagedObject* s, float v) { S(s).spatialBlend = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_pitch", +[](ManagedObject* s) { return S(s).pitch; });
    Add("VivovEngine.AudioSource::set_pitch", +[](ManagedObject* s, float v) { S(s).pitch = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_volume", +[](ManagedObject* s) { return S(s).volume; });
    Add("VivovEngine.AudioSource::set_volume", +[](ManagedObject* s, float v) { S(s).volume = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_mute", +[](ManagedObject* s) { return S(s).mute; });
    Add("VivovEngine.AudioSource::set_mute", +[](ManagedObject* s, bool v) { S(s).mute = v; }, "(System.Boolean)");
    Add("VivovEngine.AudioSource::get_clip", +[](ManagedObject* s) { return S(s).clip; });
    Add("VivovEngine.AudioSource::set_clip", +[](ManagedObject* s, ManagedObject* c) { S(s).clip = c; }, "(VivovEngine.AudioClip)");
    Add("VivovEngine.AudioSource::get_playOnAwake", +[](ManagedObject* s) { return S(s).playOnAwake; });
    Add("VivovEngine.AudioSource::set_playOnAwake", +[](ManagedObject* s, bool v) { S(s).playOnAwake = v; }, "(System.Boolean)");
    Add("VivovEngine.AudioSource::get_dopplerLevel", +[](ManagedObject* s) { return S(s).doppler; });
    Add("VivovEngine.AudioSource::set_dopplerLevel", +[](ManagedObject* s, float v) { S(s).doppler = v; }, "(System.Single)");
    Add("VivovEngine.AudioSource::get_isPlaying", +[](ManagedObject* s) { return IsPlaying(s); });
    Add("VivovEngine.AudioSource::Play", +[](ManagedObject* s, uint64_t) {
        FrameworkTest::FakeSource& f = S(s);
        f.playing = true;
        f.startedAt = g_Now;
        ++f.playCalls;
    });
    Add("VivovEngine.AudioSource::Stop", +[](ManagedObject* s) { S(s).playing = false; });
    Add("VivovEngine.AudioClip::get_length", +[](ManagedObject* c) { return ClipLength(c); });
    Add("VivovEngine.Time::get_deltaTime", +[]() { return g_DeltaTime; });

    Add("VivovEngine.Renderer::get_sortingOrder", +[](ManagedObject* r) { return R(r).sortingOrder; });
    Add("VivovEngine.Renderer::set_sortingOrder", +[](ManagedObject* r, int32_t v) { R(r).sortingOrder = v; }, "(System.Int32)");
    Add("VivovEngine.Renderer::get_enabled", +[](ManagedObject* r) { return R(r).enabled; });
    Add("VivovEngine.Renderer::get_bounds_Injected", +[](ManagedObject* r, VivovEngine::Bounds* out) {
        *out = VivovEngine::Bounds(R(r).boundsCenter, R(r).boundsExtents * 2.0f);
    });
    Add("VivovEngine.Renderer::set_enabled", +[](ManagedObject* r, bool v) { R(r).enabled = v; }, "(System.Boolean)");
    Add("VivovEngine.SpriteRenderer::get_sprite", +[](ManagedObject* r) { return R(r).sprite; });
    Add("VivovEngine.SpriteRenderer::set_sprite", +[](ManagedObject* r, ManagedObject* v) { R(r).sprite = v; }, "(VivovEngine.Sprite)");
    Add("VivovEngine.SpriteRenderer::get_flipX", +[](ManagedObject* r) { return R(r).flipX; });
    Add("VivovEngine.SpriteRenderer::get_flipY", +[](ManagedObject* r) { return R(r).flipY; });
    Add("VivovEngine.SpriteRenderer::get_color_Injected", +[](ManagedObject* r, VivovEngine::Color* c) { *c = R(r).color; }, "(VivovEngine.Color&)");
    Add("VivovEngine.SpriteRenderer::set_color_Injected", +[](ManagedObject* r, VivovEngine::Color* c) { R(r).color = *c; }, "(VivovEngine.Color&)");
    Add("VivovEngine.Sprite::get_vertices", +[](ManagedObject* s) -> ManagedObject* { return Managed::GetHandleTarget(g_SpriteVertices[s]); });
    Add("VivovEngine.Sprite::get_uv", +[](ManagedObject* s) -> ManagedObject* { return Managed::GetHandleTarget(g_SpriteUV[s]); });
    Add("VivovEngine.Sprite::get_triangles", +[](ManagedObject* s) -> ManagedObject* { return Managed::GetHandleTarget(g_SpriteTriangles[s]); });
    Add("VivovEngine.Mesh::Internal_Create", +[](ManagedObject* m) { g_Meshes[m] = FrameworkTest::FakeMesh(); }, "(VivovEngine.Mesh)");
    Add("VivovEngine.Mesh::get_canAccess", +[](ManagedObject*) { return true; });
    Add("VivovEngine.Mesh::SetArrayForChannelImpl",
        +[](ManagedObject* m, int32_t channel, int32_t, int32_t, Managed::Array* values, int32_t) {
            g_Meshes[m].channels[channel] = Managed::NewStrongHandle(values);
        },
        "(VivovEngine.Rendering.VertexAttribute,VivovEngine.Rendering.VertexAttributeFormat,System.Int32,System.Array,System.Int32)");
    Add("VivovEngine.Mesh::SetIndicesImpl",
        +[](ManagedObject* m, int32_t, int32_t topology, Managed::Array* values, int32_t, bool, int32_t) {
            g_Meshes[m].indices = Managed::NewStrongHandle(values);
            g_Meshes[m].topology = topology;
        },
        "(System.Int32,VivovEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)");
    Add("VivovEngine.Rendering.SortingGroup::get_sortingOrder", +[](ManagedObject* g) { return G(g).sortingOrder; });
    Add("VivovEngine.Rendering.SortingGroup::set_sortingOrder", +[](ManagedObject* g, int32_t v) { G(g).sortingOrder = v; }, "(System.Int32)");
    Add("VivovEngine.Rendering.SortingGroup::get_sortingLayerID", +[](ManagedObject* g) { return G(g).layerId; });
    Add("VivovEngine.Rendering.SortingGroup::set_sortingLayerID", +[](ManagedObject* g, int32_t v) { G(g).layerId = v; }, "(System.Int32)");
    Add("VivovEngine.Rendering.SortingGroup::set_sortingLayerName",
        +[](ManagedObject* g, Managed::String* v) { G(g).layerName = Managed::ToUTF8(v); }, "(System.String)");
    Add("VivovEngine.Camera::get_orthographicSize", +[](ManagedObject*) { return g_CameraSize; });
}
} // namespace

namespace FrameworkTest
{
void InstallFakes()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        InstallCalls();
        // 2D physics for real: casts, bounds and ignored pairs go through the engine's module.
        InitializePhysics2DModule();
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        // As the game's settings have it: queries and bounds see transforms moved meanwhile.
        settings->SetAutoSyncTransforms(true);
        SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(0);
        VivovEngine::RegisterPhysics2DScriptClasses();
        RegisterPhysics2DInternalCalls();
        GetPhysicsManager2D()->Register();
        GameFramework::RegisterFrameworkClasses();
    });
}

double& Now() { return g_Now; }
float& DeltaTime() { return g_DeltaTime; }
float& CameraSize() { return g_CameraSize; }

void SyncPhysics() { GetPhysicsManager2D()->SyncTransforms(); }

void Frame(WorldFrames& frames, double dt)
{
    g_Now += dt;
    g_DeltaTime = static_cast<float>(dt);
    frames.Frame(dt);
}

FakeSource& Source(VivovEngine::AudioSource* s) { return S(s); }
FakeRenderer& RendererState(ManagedObject* r) { return R(r); }
FakeGroup& Group(ManagedObject* g) { return G(g); }

void SetClipLength(VivovEngine::AudioClip* clip, float seconds) { g_ClipLengths[clip] = seconds; }

template<class T>
T* Wrap(Object* native)
{
    return static_cast<T*>(Managed::CastTo(Scripting::ScriptingWrapperFor(native), Managed::ManagedClassOf<T>::Get()));
}
template VivovEngine::AudioClip* Wrap<VivovEngine::AudioClip>(Object*);
template VivovEngine::Sprite* Wrap<VivovEngine::Sprite>(Object*);

VivovEngine::AudioClip* MakeClip(const char* name, float seconds)
{
    Object* native = Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault);
    static_cast<NamedObject*>(native)->SetName(name);
    auto* clip = Wrap<VivovEngine::AudioClip>(native);
    SetClipLength(clip, seconds);
    return clip;
}

VivovEngine::Sprite* MakeSprite(std::vector<VivovEngine::Vector2> vertices)
{
    Object* native = Object::Produce(&NativeType::Sprite, &NativeType::Sprite, 0, kMemBaseObject, kCreateObjectDefault);
    auto* sprite = Wrap<VivovEngine::Sprite>(native);
    auto array = Managed::ArrayOf<VivovEngine::Vector2>::New(static_cast<int32_t>(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i)
        array->GetUnchecked(static_cast<int32_t>(i)) = vertices[i];
    g_SpriteVertices[sprite] = Managed::NewStrongHandle(array);
    return sprite;
}

void SetSpriteGeometry(VivovEngine::Sprite* sprite, std::vector<VivovEngine::Vector2> uv, std::vector<uint16_t> triangles)
{
    auto uvs = Managed::ArrayOf<VivovEngine::Vector2>::New(static_cast<int32_t>(uv.size()));
    for (size_t i = 0; i < uv.size(); ++i)
        uvs->GetUnchecked(static_cast<int32_t>(i)) = uv[i];
    auto indices = Managed::ArrayOf<uint16_t>::New(static_cast<int32_t>(triangles.size()));
    for (size_t i = 0; i < triangles.size(); ++i)
        indices->GetUnchecked(static_cast<int32_t>(i)) = triangles[i];
    g_SpriteUV[sprite] = Managed::NewStrongHandle(uvs);
    g_SpriteTriangles[sprite] = Managed::NewStrongHandle(indices);
}

FakeMesh& MeshState(ManagedObject* mesh) { return g_Meshes[mesh]; }

VivovEngine::GameObject* WrapObject(GameObject* go)
{
    return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
}

GameServices::LanguageTable* MakeLanguageTable(const char* language,
                                               std::initializer_list<std::pair<const char*, const char*>> entries)
{
    auto* t = Managed::New<GameServices::LanguageTable>();
    t->language = Managed::String::New(language);
    t->entries = Managed::ArrayOf<GameServices::LanguageEntry*>::New(static_cast<int32_t>(entries.size()));
    int32_t i = 0;
    for (const auto& [key, text] : entries)
    {
        auto* e = Managed::New<GameServices::LanguageEntry>();
        e->key = Managed::String::New(key);
        e->text = Managed::String::New(text);
        t->entries->GetUnchecked(i++) = e;
    }
    return t;
}
} // namespace FrameworkTest
