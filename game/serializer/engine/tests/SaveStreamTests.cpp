// The object stream end to end: a hierarchy of engine and script components is saved as a chunk,
// destroyed and loaded again under a load root; plus the record goldens of the engine components
// (bodies, colliders, audio sources, renderers) and the refusal of damaged chunk tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Modules/Audio/AudioSource.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessRegistry.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "SavedValueTypes.h"
#include "game/serializer/ManagedSaveFields.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SaveAnnotations.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/HashPrimes.h"
#include "game/serializer/objects/SerializationContext.h"
#include "game/serializer/objects/ValueSerializers.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/MonoBehaviour.h"
#include "tests/support/TestStartup.h"

namespace
{
// A script component in the shape of a generated saved component: a reference (which makes a
// cycle between two holders), a second reference, an array of a saved value type and a number.
class Holder : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    VivovEngine::Object* other = nullptr;
    VivovEngine::Object* hidden = nullptr;
    Managed::ArrayOf<SavedValues::IntPair> pairs = nullptr;
    int32_t count = 0;
    int32_t countAtAwake = -1;
    void Awake() { countAtAwake = count; }
};

constexpr int32_t kDisabledComponentTag = 0x1E65097E;
constexpr int32_t kOtherTag = static_cast<int32_t>(0xA1B2C3D4u);
constexpr int32_t kHiddenTag = static_cast<int32_t>(0x5F00D001u);
constexpr int32_t kPairsTag = static_cast<int32_t>(0x0BADCAFEu);
constexpr int32_t kCountTag = static_cast<int32_t>(0x600D1DEAu);

Holder* HolderOf(Object* target)
{
    return static_cast<Holder*>(static_cast<::MonoBehaviour*>(target)->GetInstance());
}

void WriteHolder(Object* target, SerializationContext& context)
{
    Holder* h = HolderOf(target);
    TaggedBinaryWriter& w = context.GetWriter();
    if (!static_cast<Behaviour*>(target)->GetEnabled())
        w.WriteMarker(kDisabledComponentTag);
    context.WriteObjectReference(kOtherTag, h->other);
    context.WriteObjectReference(kHiddenTag, h->hidden);
    NestedValueSerializer<SavedValues::IntPair>::WriteArray(kPairsTag, h->pairs, context, SaveTypeTable::Get<SavedValues::IntPair>().write);
    w.WriteInt(kCountTag, h->count);
}

void ReadHolder(Object* target, DeserializationContext& context, int32_t end)
{
    Holder* h = HolderOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kDisabledComponentTag)
        {
            r.Skip(4);
            static_cast<Behaviour*>(target)->SetEnabled(false);
        }
        else if (tag == kOtherTag)
            h->other = ReadObjectReference<VivovEngine::Object>(context);
        else if (tag == kHiddenTag)
            h->hidden = ReadObjectReference<VivovEngine::Object>(context);
        else if (tag == kPairsTag)
            h->pairs = NestedValueSerializer<SavedValues::IntPair>::ReadArray<Managed::ArrayOf<SavedValues::IntPair>>(
                context, SaveTypeTable::Get<SavedValues::IntPair>().read);
        else if (tag == kCountTag)
            h->count = r.ReadIntField();
        else
            r.SkipField();
    }
}

// The registration table of the test's script class, as a generated table holds one row per pair.
const SaveTypeRegistration kTestRows[] = {
    {"SaveTests", "SaveTests.Holder", &WriteHolder, &ReadHolder},
};

class SaveEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindRectTransformClasses();
            BindTagManagerClass();
            BindInputManagerClass();
            BindBehaviourClasses();
            BindDelayedCallManagerClass();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindPhysics2DClasses();
            BindTextureClasses();
            BindAudioClasses();
            BindSpriteClasses();
            BindRendererClasses();
            BindSpriteRendererClasses();
            BindLineRendererClasses();
            BindSpriteMaskClass();
            BindMeshClasses();
            BindMeshComponentClasses();
            TextRenderingPrivate::BindTextRenderingClasses();
            BindAnimatorClasses();
            RegisterMaterialClass();
            InitializePhysics2DModule();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(0);
        GetPhysicsManager2D()->Register();

        VivovEngine::RegisterEngineApiClasses();
        VivovGame::RegisterSaveAnnotationClasses();
        Managed::Image* image = Managed::CreateImage("SaveTests.dll");
        Managed::DefineClass<Holder>(image, "SaveTests", "Holder")
            .Field("other", &Holder::other)
            .Field("hidden", &Holder::hidden)
            .Field("pairs", &Holder::pairs)
            .Field("count", &Holder::count)
            .Method("Awake", &Holder::Awake);
        SaveTypeTable::RegisterSavedValueTypes();
        RegisterMonoScriptClasses();
        const char* argv[] = {"save_objects_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        InitializeSynchronizationContext();

        // As the player's start-up does: every library's table, then one build.
        RegisterObjectSerializers();
        RegisterEngineRecordSerializers();
        SaveTypeRegistry::AddTable(kTestRows, std::size(kTestRows));
        SaveTypeRegistry::EnsureBuilt(false);
        SaveTypeRegistry::EnsureBuilt(true);
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new SaveEnvironment);

GameObject* MakeObject(const char* name, GameObject* parent = nullptr)
{
    const char* classes[] = {"Transform", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, classes);
    if (parent != nullptr)
        go->QueryTransform()->SetParent(parent->QueryTransform(), Transform::kWorldPositionStays);
    return go;
}

template <class T>
T* Add(GameObject* go)
{
    core::string error;
    return static_cast<T*>(AddComponent(*go, TypeOf<T>(), nullptr, &error));
}

Holder* AddHolder(GameObject* go)
{
    core::string error;
    Vivov::Component* c = AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(Managed::ManagedClassOf<Holder>::Get()), &error);
    return HolderOf(c);
}

::MonoBehaviour* NativeOf(Holder* h)
{
    return static_cast<::MonoBehaviour*>(SerializationContext::NativeOf(h));
}

VivovEngine::Object* Wrap(Object* o)
{
    return static_cast<VivovEngine::Object*>(Scripting::ScriptingWrapperFor(o));
}

std::vector<uint8_t> Bytes(const TaggedBinaryWriter& w)
{
    return std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetLength());
}

std::vector<uint8_t> SaveChunk(GameObject& root, AssetBlobStore& store)
{
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    context.WriteGameObject(root);
    return Bytes(writer);
}

GameObject* LoadChunk(const std::vector<uint8_t>& bytes, AssetBlobStore& store, Transform* loadRoot)
{
    TaggedBinaryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    GameObjectSerializer::s_LoadRoot = loadRoot;
    Object* root = ChunkLoader::LoadRoot(reader, &store);
    GameObjectSerializer::s_LoadRoot = nullptr;
    return dynamic_cast<GameObject*>(root);
}

struct RecordInfo
{
    int32_t id;
    int32_t typeId;
    std::vector<uint8_t> payload;   // header and body
};

std::vector<RecordInfo> Records(const std::vector<uint8_t>& bytes, int32_t* count = nullptr)
{
    TaggedBinaryReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
    r.ReadInt32();
    const int32_t n = r.ReadInt32();
    if (count != nullptr)
        *count = n;
    std::vector<RecordInfo> out;
    while (r.GetBytesLeft() > 0)
    {
        RecordInfo info;
        info.id = r.ReadInt32();
        info.typeId = r.ReadInt32();
        const int32_t len = r.ReadInt32();
        info.payload.assign(bytes.begin() + r.GetPosition(), bytes.begin() + r.GetPosition() + len);
        r.Skip(len);
        out.push_back(std::move(info));
    }
    return out;
}

// The tags of a run of tagged fields.
std::vector<int32_t> Tags(const std::vector<uint8_t>& body)
{
    TaggedBinaryReader r(body.data(), static_cast<int32_t>(body.size()));
    std::vector<int32_t> tags;
    while (r.GetBytesLeft() > 0)
    {
        tags.push_back(r.ReadInt32());
        r.SkipField();
    }
    return tags;
}

template <class Body>
std::vector<uint8_t> BodyOf(Object* target, Body write)
{
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    write(target, context);
    return Bytes(writer);
}

class SaveStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointerMaybeThreaded(*it, false))
                DestroyWithoutChecks(o);
        TestLog::Close();
    }
    GameObject* Keep(GameObject* go)
    {
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    std::vector<int32_t> m_Objects;
};

TEST_F(SaveStreamTest, HierarchySavedAsChunkLoadsBackUnderLoadRoot)
{
    GameObject* root = MakeObject("Root");
    GameObject* a = MakeObject("A", root);
    GameObject* a1 = MakeObject("A1", a);
    GameObject* b = MakeObject("B", root);
    GameObject* hiddenGo = MakeObject("Hidden", b);
    hiddenGo->SetHideFlags(kDontSaveHideFlags);

    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->SetName("Bouncy");
    material->SetBounciness(0.75f);
    material->SetFriction(0.25f);

    a->QueryTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    a1->QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    auto* box = Add<BoxCollider2D>(a1);
    box->SetSize(Vector2f(2.0f, 3.0f));
    box->SetOffset(Vector2f(0.5f, 0.0f));
    box->SetIsTrigger(true);
    box->SetMaterial(material->GetInstanceID());
    auto* body = Add<Rigidbody2D>(a1);
    body->SetMass(2.0f);
    body->SetGravityScale(0.5f);
    body->SetBodyType(1, false);

    Holder* holderA = AddHolder(a);
    Holder* holderB = AddHolder(b);
    auto* boxB = Add<BoxCollider2D>(b);
    boxB->SetEnabled(false);
    holderA->other = holderB;
    holderA->count = 5;
    holderA->pairs = Managed::ArrayOf<SavedValues::IntPair>::New(2);
    holderA->pairs->GetUnchecked(0) = SavedValues::IntPair{1, 2};
    holderA->pairs->GetUnchecked(1) = SavedValues::IntPair{3, 4};
    holderB->other = holderA;
    holderB->hidden = Wrap(hiddenGo);
    holderB->count = 7;
    b->SetActive(false);

    AssetBlobStore store;
    const std::vector<uint8_t> bytes = SaveChunk(*root, store);

    // Record order: the scan (each object, its subtrees, then its components), then references.
    int32_t count = 0;
    const std::vector<RecordInfo> records = Records(bytes, &count);
    auto id = [](Object* o) { return o->GetInstanceID(); };
    const std::vector<int32_t> expected = {
        id(root), id(a), id(a1), id(a1->QueryTransform()), id(box), id(body), id(a->QueryTransform()), id(NativeOf(holderA)),
        id(b), id(b->QueryTransform()), id(NativeOf(holderB)), id(boxB), id(root->QueryTransform()), id(material)};
    std::vector<int32_t> ids;
    for (const RecordInfo& r : records)
        ids.push_back(r.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
    int32_t rootId = 0;
    std::memcpy(&rootId, bytes.data(), 4);
    EXPECT_EQ(rootId, root->GetInstanceID());

    // The DontSave object left no record and B's reference to it is id 0.
    const std::vector<uint8_t>& holderBRecord = records[10].payload;
    TaggedBinaryReader hr(holderBRecord.data(), static_cast<int32_t>(holderBRecord.size()));
    hr.Skip(4 + 1 + 4);   // store index, full byte, owner id
    int32_t hiddenId = -1;
    while (hr.GetBytesLeft() > 0)
    {
        const int32_t tag = hr.ReadInt32();
        if (tag == kHiddenTag)
            hiddenId = hr.ReadIntField();
        else
            hr.SkipField();
    }
    EXPECT_EQ(hiddenId, 0);

    DestroyWithoutChecks(root);
    GameObject* loadRoot = Keep(MakeObject("LoadRoot"));
    GameObject* loaded = LoadChunk(bytes, store, loadRoot->QueryTransform());
    ASSERT_NE(loaded, nullptr);
    Keep(loaded);
    EXPECT_EQ(TestLog::Count("error"), 0u);

    Transform* lt = loaded->QueryTransform();
    EXPECT_EQ(lt->GetParent(), loadRoot->QueryTransform());
    EXPECT_STREQ(loaded->GetName(), "Root");
    ASSERT_EQ(lt->GetChildCount(), 2);
    GameObject* la = lt->GetChild(0)->GetGameObject();
    GameObject* lb = lt->GetChild(1)->GetGameObject();
    EXPECT_STREQ(la->GetName(), "A");
    EXPECT_STREQ(lb->GetName(), "B");
    EXPECT_EQ(lb->QueryTransform()->GetChildCount(), 0);   // the DontSave child stayed behind
    ASSERT_EQ(la->QueryTransform()->GetChildCount(), 1);
    GameObject* la1 = la->QueryTransform()->GetChild(0)->GetGameObject();
    EXPECT_STREQ(la1->GetName(), "A1");
    EXPECT_EQ(la->QueryTransform()->GetLocalPosition().y, 2.0f);
    EXPECT_EQ(la1->QueryTransform()->GetLocalScale().x, 2.0f);

    // Activation: the root and A are active, B kept its inactive marker; A's holder woke only after
    // every body was read.
    EXPECT_TRUE(loaded->IsSelfActive());
    EXPECT_TRUE(la->IsActive());
    EXPECT_FALSE(lb->IsSelfActive());

    auto* lbox = la1->QueryComponent<BoxCollider2D>();
    auto* lbody = la1->QueryComponent<Rigidbody2D>();
    ASSERT_NE(lbox, nullptr);
    ASSERT_NE(lbody, nullptr);
    EXPECT_EQ(lbox->GetSize().y, 3.0f);
    EXPECT_EQ(lbox->GetOffset().x, 0.5f);
    EXPECT_TRUE(lbox->GetIsTrigger());
    EXPECT_EQ(lbody->GetMass(), 2.0f);
    EXPECT_EQ(lbody->GetGravityScale(), 0.5f);
    EXPECT_EQ(lbody->GetBodyType(), 1);
    auto* lmaterial = dynamic_cast<PhysicsMaterial2D*>(Object::IDToPointerMaybeThreaded(lbox->GetMaterialID(), false));
    ASSERT_NE(lmaterial, nullptr);
    EXPECT_NE(lmaterial, material);
    EXPECT_STREQ(lmaterial->GetName(), "Bouncy");
    EXPECT_EQ(lmaterial->GetBounciness(), 0.75f);
    auto* lboxB = lb->QueryComponent<BoxCollider2D>();
    ASSERT_NE(lboxB, nullptr);
    EXPECT_FALSE(lboxB->GetEnabled());

    Holder* lha = HolderOf(la->QueryComponent<::MonoBehaviour>());
    Holder* lhb = HolderOf(lb->QueryComponent<::MonoBehaviour>());
    ASSERT_NE(lha, nullptr);
    ASSERT_NE(lhb, nullptr);
    EXPECT_EQ(lha->other, lhb);   // the cycle resolved to the new holders
    EXPECT_EQ(lhb->other, lha);
    EXPECT_EQ(lhb->hidden, nullptr);
    EXPECT_EQ(lha->count, 5);
    EXPECT_EQ(lha->countAtAwake, 5);
    EXPECT_EQ(lhb->countAtAwake, -1);   // inactive: never woke
    ASSERT_NE(lha->pairs, nullptr);
    ASSERT_EQ(lha->pairs->GetLength(), 2);
    EXPECT_EQ(lha->pairs->GetUnchecked(1).value0, 3);
    EXPECT_EQ(lha->pairs->GetUnchecked(1).value1, 4);
    DestroyWithoutChecks(material);
}

TEST_F(SaveStreamTest, SavedComponentsMeetLiveOnesInEngineOrderAndMissingOnesAreAdded)
{
    GameObject* go = Keep(MakeObject("Shelf"));
    Holder* first = AddHolder(go);
    Holder* second = AddHolder(go);
    Holder* third = AddHolder(go);
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    first->count = 1;
    second->count = 2;
    third->count = 3;
    // The game object is listed by the store, so the load finds the live one instead of making it.
    AssetBlobStore store;
    store.Add(go->GetInstanceID());
    const std::vector<uint8_t> bytes = SaveChunk(*go, store);
    ::MonoBehaviour* firstNative = NativeOf(first);
    ::MonoBehaviour* secondNative = NativeOf(second);
    DestroyWithoutChecks(NativeOf(third));
    first->count = 9;
    second->count = 9;

    Object* loaded = LoadChunk(bytes, store, nullptr);
    EXPECT_EQ(loaded, go);
    std::vector<int32_t> counts;
    std::vector<Object*> holders;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (auto* c = dynamic_cast<::MonoBehaviour*>(go->GetComponentPtrAtIndex(i)))
        {
            counts.push_back(HolderOf(c)->count);
            holders.push_back(c);
        }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(holders.size(), 3u);
    EXPECT_EQ(holders[0], firstNative);
    EXPECT_EQ(holders[1], secondNative);
}

TEST_F(SaveStreamTest, UnknownTypeIdIsLoggedAndResolvesToNone)
{
    GameObject* go = Keep(MakeObject("Lone"));
    AssetBlobStore store;
    std::vector<uint8_t> bytes = SaveChunk(*go, store);
    // The game object's record takes a type id no saved type has.
    const int32_t unknown = 0x0BADF00D;
    std::memcpy(bytes.data() + 8 + 4, &unknown, 4);
    EXPECT_EQ(LoadChunk(bytes, store, nullptr), nullptr);
    EXPECT_EQ(TestLog::Count("unknown type id 195948557"), 1u);
}

TEST_F(SaveStreamTest, DamagedChunkTablesEndInACleanError)
{
    GameObject* go = Keep(MakeObject("Lone"));
    AssetBlobStore store;
    const std::vector<uint8_t> good = SaveChunk(*go, store);
    const int32_t firstLength = 8 + 8;   // root id, count, record id, type id: the first length word
    struct Case
    {
        const char* name;
        int32_t at;
        int32_t value;
        bool error;
    };
    const Case cases[] = {
        {"negative record length", firstLength, -5, true},
        {"record length past the chunk", firstLength, 1 << 20, true},
        {"absurd record count", 4, 0x7FFFFFFF, false},
        {"negative record count", 4, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestLog::Clear();
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        GameObject* loaded = LoadChunk(bytes, store, nullptr);
        if (c.error)
        {
            EXPECT_EQ(loaded, nullptr);
            EXPECT_EQ(TestLog::Count("Saved state could not be loaded"), 1u);
        }
        else if (loaded != nullptr)
        {
            // The count is only a hint: the records are still found by their lengths.
            Keep(loaded);
        }
    }
    // Random damage anywhere in the chunk never crashes or hangs.
    std::mt19937 random(26);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> bytes = good;
        for (int flips = 0; flips < 3; ++flips)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (GameObject* loaded = LoadChunk(bytes, store, nullptr))
            Keep(loaded);
    }
    // A chunk cut anywhere never crashes or hangs.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        if (GameObject* loaded = LoadChunk(bytes, store, nullptr))
            Keep(loaded);
    }
}

TEST_F(SaveStreamTest, EngineRecordGoldens)
{
    GameObject* go = Keep(MakeObject("Goldens"));
    auto* body = Add<Rigidbody2D>(go);
    EXPECT_EQ(Tags(BodyOf(body, &Rigidbody2DSerializer::Write)), (std::vector<int32_t>{1, 5, 8, 9, 6, 7}));

    auto* box = Add<BoxCollider2D>(go);
    EXPECT_EQ(Tags(BodyOf(box, &BoxCollider2DSerializer::Write)), (std::vector<int32_t>{6, 7}));
    box->SetEnabled(false);
    EXPECT_EQ(Tags(BodyOf(box, &BoxCollider2DSerializer::Write)), (std::vector<int32_t>{6, 7, 9}));

    const std::vector<uint8_t> transform = BodyOf(go->QueryTransform(), &TransformSerializer::Write);
    EXPECT_EQ(transform.size(), 44u);

    // A static body is saved as static and restored as static.
    body->SetBodyType(2, false);
    const std::vector<uint8_t> staticBody = BodyOf(body, &Rigidbody2DSerializer::Write);
    EXPECT_EQ(staticBody[8], 2);
}

TEST_F(SaveStreamTest, AudioSourceRecordWritesEverySettingAndRestoresThem)
{
    GameObject* go = Keep(MakeObject("Speaker"));
    auto* source = Add<AudioSource>(go);
    const std::vector<uint8_t> plain = BodyOf(source, &AudioSourceSerializer::Write);
    EXPECT_EQ(Tags(plain), (std::vector<int32_t>{18, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20}));

    source->SetLoop(true);
    source->SetVolume(0.25f);
    source->SetPriority(7);
    source->SetMaxDistance(40.0f);
    const std::vector<uint8_t> changed = BodyOf(source, &AudioSourceSerializer::Write);
    TaggedBinaryReader reader(plain.data(), static_cast<int32_t>(plain.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    AudioSourceSerializer::Read(source, context, reader.GetLength());
    EXPECT_FALSE(source->GetLoop());
    EXPECT_EQ(BodyOf(source, &AudioSourceSerializer::Write), plain);
    TaggedBinaryReader again(changed.data(), static_cast<int32_t>(changed.size()));
    DeserializationContext context2(again, &store);
    AudioSourceSerializer::Read(source, context2, again.GetLength());
    EXPECT_TRUE(source->GetLoop());
    EXPECT_FLOAT_EQ(source->GetVolume(), 0.25f);
    EXPECT_EQ(source->GetPriority(), 7);
    EXPECT_EQ(BodyOf(source, &AudioSourceSerializer::Write), changed);
}

TEST_F(SaveStreamTest, MaterialRecordKeepsKeywordsQueueAndInstancing)
{
    Material* source = Material::CreateEmpty(0, kMemBaseObject);
    source->SetShaderKeywords({"GLOW", "TINT"});
    source->DisableKeyword("TINT");
    source->SetCustomRenderQueue(2500);
    source->SetEnableInstancingVariants(true);
    // Without a shader listed in the property table the body is fields 2 to 5 only.
    const std::vector<uint8_t> body = BodyOf(source, &MaterialSerializer::Write);
    EXPECT_EQ(Tags(body), (std::vector<int32_t>{2, 3, 4, 5}));

    Material* target = Material::CreateEmpty(0, kMemBaseObject);
    TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    MaterialSerializer::Read(target, context, reader.GetLength());
    EXPECT_EQ(target->GetShaderKeywords(), source->GetShaderKeywords());
    EXPECT_EQ(target->IsKeywordEnabled("GLOW"), source->IsKeywordEnabled("GLOW"));
    EXPECT_EQ(target->IsKeywordEnabled("TINT"), source->IsKeywordEnabled("TINT"));
    EXPECT_EQ(target->GetCustomRenderQueue(), 2500);
    EXPECT_TRUE(target->GetEnableInstancingVariants());

    // No keywords: fields 2 and 3 are empty.
    Material* plain = Material::CreateEmpty(0, kMemBaseObject);
    const std::vector<uint8_t> plainBody = BodyOf(plain, &MaterialSerializer::Write);
    EXPECT_EQ(plainBody[4], 0);
    EXPECT_EQ(plainBody[12], 0);

    // A header whose material is still live for its index reuses it without its body; one whose
    // shader cannot be found makes nothing and logs once.
    MaterialSerializer serializer;
    AssetBlobStore listed;
    listed.Add(source->GetInstanceID());
    TaggedBinaryWriter writer;
    SerializationContext saving(writer, &listed);
    EXPECT_TRUE(serializer.WriteHeader(source, source->GetInstanceID(), saving, true));
    EXPECT_TRUE(serializer.WriteHeader(plain, plain->GetInstanceID(), saving, true));
    TaggedBinaryReader headers(writer.GetBuffer(), writer.GetLength());
    DeserializationContext loading(headers, &listed);
    bool bodyFollows = true;
    EXPECT_EQ(serializer.Create(loading, SaveType::Native(TypeOf<Material>()), 0, bodyFollows), source);
    EXPECT_FALSE(bodyFollows);
    headers.SetPosition(4 + 4 + 4);
    bodyFollows = true;
    EXPECT_EQ(serializer.Create(loading, SaveType::Native(TypeOf<Material>()), 0, bodyFollows), nullptr);
    EXPECT_FALSE(bodyFollows);
    EXPECT_EQ(TestLog::Count("was not found"), 1u);
    for (Material* m : {source, target, plain})
        DestroyWithoutChecks(m);
}

TEST_F(SaveStreamTest, SparseRecordsLeaveAbsentFlagsAsTheyAre)
{
    GameObject* go = Keep(MakeObject("Trigger"));
    auto* box = Add<BoxCollider2D>(go);
    const std::vector<uint8_t> plain = BodyOf(box, &BoxCollider2DSerializer::Write);
    box->SetIsTrigger(true);
    TaggedBinaryReader reader(plain.data(), static_cast<int32_t>(plain.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    BoxCollider2DSerializer::Read(box, context, reader.GetLength());
    EXPECT_TRUE(box->GetIsTrigger());
    EXPECT_EQ(reader.GetPosition(), reader.GetLength());
    // A target of another type is refused before any field is applied.
    TaggedBinaryWriter writer;
    SerializationContext saving(writer, &store);
    EXPECT_THROW(BoxCollider2DSerializer::Write(go->QueryTransform(), saving), std::logic_error);
    EXPECT_EQ(writer.GetLength(), 0);
}

TEST_F(SaveStreamTest, PointerValueGolden)
{
    GameObject* go = Keep(MakeObject("Sound"));
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    SavedValues::Pointer pointer{Wrap(go), 0.5f};
    SaveTypeTable::Get<SavedValues::Pointer>().write(pointer, context);
    const int32_t id = go->GetInstanceID();
    const int32_t words[] = {0x61EF7BCE, 4, id, 0x0866B199, 4, 0x3F000000};
    std::vector<uint8_t> expected(sizeof(words));
    std::memcpy(expected.data(), words, sizeof(words));
    EXPECT_EQ(Bytes(writer), expected);
}

// Reads a run of tagged fields into a component through its reader, as a load does.
template <class Read>
void ReadBody(Object* target, const std::vector<uint8_t>& body, Read read)
{
    TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    read(target, context, reader.GetLength());
}

TEST_F(SaveStreamTest, HingeRecordAppliesGatheredMotorAndLimitsAfterEveryField)
{
    GameObject* go = Keep(MakeObject("Hinge"));
    Add<Rigidbody2D>(go);
    auto* hinge = Add<HingeJoint2D>(go);
    ASSERT_NE(hinge, nullptr);
    hinge->SetMotor(JointMotor2D{30.0f, 500.0f});
    hinge->SetUseMotor(true);
    hinge->SetLimits(JointAngleLimits2D{-10.0f, 45.0f});
    hinge->SetUseLimits(true);
    const std::vector<uint8_t> full = BodyOf(hinge, &HingeJoint2DSerializer::Write);
    EXPECT_EQ(Tags(full), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // A partial record (only the anchor) resets the gathered motor, limits and flags.
    TaggedBinaryWriter partial;
    partial.WriteVector2(7, Vector2f(0.25f, 0.5f));
    ReadBody(hinge, Bytes(partial), &HingeJoint2DSerializer::Read);
    EXPECT_EQ(hinge->GetAnchor().y, 0.5f);
    EXPECT_EQ(hinge->GetMotor().m_MotorSpeed, 0.0f);
    EXPECT_EQ(hinge->GetMotor().m_MaximumMotorForce, 0.0f);
    EXPECT_EQ(hinge->GetLimits().m_UpperAngle, 0.0f);
    EXPECT_FALSE(hinge->GetUseMotor());
    EXPECT_FALSE(hinge->GetUseLimits());

    // The full record brings everything back; an infinite break force leaves the live one alone.
    hinge->SetBreakForce(12.0f);
    TaggedBinaryWriter infinite;
    infinite.WriteFloat(10, std::numeric_limits<float>::infinity());
    std::vector<uint8_t> body = full;
    const std::vector<uint8_t> tail = Bytes(infinite);
    body.insert(body.end(), tail.begin(), tail.end());
    ReadBody(hinge, body, &HingeJoint2DSerializer::Read);
    EXPECT_EQ(hinge->GetMotor().m_MotorSpeed, 30.0f);
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, -10.0f);
    EXPECT_TRUE(hinge->GetUseMotor());
    EXPECT_TRUE(hinge->GetUseLimits());
    EXPECT_EQ(hinge->GetBreakForce(), 12.0f);
}

TEST_F(SaveStreamTest, TargetJointTakesAnInfiniteBreakForce)
{
    GameObject* go = Keep(MakeObject("Target"));
    Add<Rigidbody2D>(go);
    auto* joint = Add<TargetJoint2D>(go);
    ASSERT_NE(joint, nullptr);
    TaggedBinaryWriter w;
    w.WriteFloat(7, std::numeric_limits<float>::infinity());
    ReadBody(joint, Bytes(w), &TargetJoint2DSerializer::Read);
    EXPECT_TRUE(std::isinf(joint->GetBreakForce()));
    EXPECT_EQ(Tags(BodyOf(joint, &TargetJoint2DSerializer::Write)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(SaveStreamTest, DontSaveMarkerLeavesNoRecordForItself)
{
    GameObject* go = Keep(MakeObject("Marked"));
    core::string error;
    Vivov::Component* marker = AddComponent(*go, &NativeType::MonoBehaviour,
                                            const_cast<Managed::Class*>(Managed::ManagedClassOf<VivovGame::DontSaveMarker>::Get()), &error);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetHideFlags(), 52u);
    Add<BoxCollider2D>(go);
    AssetBlobStore store;
    const std::vector<RecordInfo> records = Records(SaveChunk(*go, store));
    std::vector<int32_t> ids;
    for (const RecordInfo& r : records)
        ids.push_back(r.id);
    EXPECT_EQ(ids.size(), 3u);   // the game object, its transform and its collider
    EXPECT_EQ(std::count(ids.begin(), ids.end(), marker->GetInstanceID()), 0);
}

TEST_F(SaveStreamTest, ReferenceArraysWriteIdsAndQueueEachObjectOnce)
{
    GameObject* a = Keep(MakeObject("A"));
    GameObject* b = Keep(MakeObject("B"));
    GameObject* gone = MakeObject("Gone");
    // A handle whose object is gone: its native pointer is cleared, as the engine does.
    VivovEngine::Object* goneHandle = Wrap(gone);
    DestroyWithoutChecks(gone);
    goneHandle->m_CachedPtr = nullptr;
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    auto array = Managed::ArrayOf<VivovEngine::Object*>::New(4);
    array->GetUnchecked(0) = Wrap(a);
    array->GetUnchecked(1) = goneHandle;
    array->GetUnchecked(2) = Wrap(b);
    array->GetUnchecked(3) = Wrap(a);
    WriteObjectReferenceArray<VivovEngine::Object>(context, 5, array, GameObjectSerializer::Entry());
    WriteObjectReferenceArray<VivovEngine::Object>(context, 6, static_cast<Managed::ArrayOf<VivovEngine::Object*>>(nullptr), nullptr);
    WriteObjectReferenceArray<VivovEngine::Object>(context, 7, Managed::ArrayOf<VivovEngine::Object*>::New(0), nullptr);
    const int32_t words[] = {5, 16, a->GetInstanceID(), 0, b->GetInstanceID(), a->GetInstanceID(), 6, -1, 7, 0};
    std::vector<uint8_t> expected(sizeof(words));
    std::memcpy(expected.data(), words, sizeof(words));
    EXPECT_EQ(Bytes(writer), expected);
    // A component type the registry does not know is named by id but gets no record, silently.
    TaggedBinaryWriter single;
    SerializationContext other(single, &store);
    other.WriteObjectReference(8, a->QueryComponent<Transform>(), nullptr);
    EXPECT_EQ(TestLog::Count("no save serializer"), 0u);
}

TEST(SaveTypeInspectorTest, NamesOfNestedTypes)
{
    Managed::Image* image = Managed::CreateImage("InspectorTests.dll");
    struct Outer : Managed::ManagedObject
    {
    };
    struct Inner : Managed::ManagedObject
    {
    };
    const Managed::Class* outer = Managed::DefineClass<Outer>(image, "Game.Play", "Outer").Get();
    const Managed::Class* inner = Managed::DefineNestedClass<Inner>(outer, "Inner").Get();
    EXPECT_EQ(SaveTypeInspector::GetIdentifierName(inner), "Outer_Inner");
    EXPECT_EQ(SaveTypeInspector::GetDottedName(inner), "Outer.Inner");
    EXPECT_EQ(SaveTypeInspector::GetQualifiedName(inner), "Game.Play.Outer.Inner");
    EXPECT_TRUE(SaveTypeInspector::IsPrimitiveLike(Managed::ManagedClassOf<int32_t>::Get()));
    EXPECT_FALSE(SaveTypeInspector::IsPrimitiveLike(outer));
}

// Which types the serializer generator takes: plain public classes, not abstract ones, built-in
// types (engine objects, the save's own value types and arrays of them), primitives or types
// whose exclusion flag is set.
TEST(SaveTypeInspectorTest, EligibilityOfTypes)
{
    VivovGame::RegisterSaveAnnotationClasses();
    Managed::Image* image = Managed::CreateImage("InspectorEligibility.dll");
    struct Plain : Managed::ManagedObject
    {
    };
    struct Shape : Managed::ManagedObject
    {
    };
    struct Excluded : Managed::ManagedObject
    {
    };
    struct Kept : Managed::ManagedObject
    {
    };
    auto* on = Managed::New<VivovGame::ExcludeFromSaveAttribute>();
    auto* off = Managed::New<VivovGame::ExcludeFromSaveAttribute>();
    off->m_Exclude = false;
    const Managed::Class* plain = Managed::DefineClass<Plain>(image, "Game.Play", "Plain").Get();
    const Managed::Class* shape = Managed::DefineClass<Shape>(image, "Game.Play", "Shape").Abstract().Get();
    const Managed::Class* excluded = Managed::DefineClass<Excluded>(image, "Game.Play", "Excluded").Attribute(on).Get();
    const Managed::Class* kept = Managed::DefineClass<Kept>(image, "Game.Play", "Kept").Attribute(off).Get();
    const Managed::Class* vector3 = Managed::ManagedClassOf<VivovEngine::Vector3>::Get();
    const Managed::Class* gameObject = Managed::ManagedClassOf<VivovEngine::GameObject>::Get();
    const struct
    {
        const char* what;
        const Managed::Class* type;
        bool builtIn;
        bool serializable;
    } cases[] = {
        {"plain class", plain, false, true},
        {"flag clear", kept, false, true},
        {"abstract", shape, false, false},
        {"flag set", excluded, false, false},
        {"engine value", vector3, true, false},
        {"array of engine values", vector3->GetArrayClass(), true, false},
        {"array of plain classes", plain->GetArrayClass(), false, false},
        {"engine object", gameObject, true, false},
        {"primitive", Managed::ManagedClassOf<int32_t>::Get(), true, false},
        {"none", nullptr, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaveTypeInspector::IsBuiltIn(c.type), c.builtIn);
        EXPECT_EQ(SaveTypeInspector::IsSerializable(c.type), c.serializable);
    }
    EXPECT_TRUE(SaveTypeInspector::HasEnabledFlagAttribute(excluded));
    EXPECT_FALSE(SaveTypeInspector::HasEnabledFlagAttribute(kept));
    const std::vector<const Managed::Class*> all = SaveTypeInspector::GetAllTypes();
    EXPECT_NE(std::find(all.begin(), all.end(), kept), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), gameObject), all.end());
}

TEST_F(SaveStreamTest, RegistryNamesTypesBySaveNameAndRefusesLateRegistrations)
{
    const SaveType body = SaveType::Native(TypeOf<Rigidbody2D>());
    EXPECT_EQ(SaveTypeRegistry::GetSaveName(body), "VivovEngine.Physics2DModuleVivovEngine.Rigidbody2D");
    EXPECT_EQ(SaveTypeRegistry::GetTypeId(body), TypeNameHash(u"VivovEngine.Physics2DModuleVivovEngine.Rigidbody2D"));
    ASSERT_NE(SaveTypeRegistry::Get(body), nullptr);
    EXPECT_EQ(SaveTypeRegistry::GetById(SaveTypeRegistry::GetTypeId(body)), SaveTypeRegistry::Get(body));
    EXPECT_EQ(SaveTypeRegistry::FindType("SaveTests", "SaveTests.Holder"), SaveType::Script(Managed::ManagedClassOf<Holder>::Get()));
    // A name that is not the type's own save name finds nothing.
    EXPECT_TRUE(SaveTypeRegistry::FindType("VivovEngine.CoreModule", "VivovEngine.Rigidbody2D").IsNone());
    // The registry is closed after its build: a registration is logged and changes nothing; a second
    // EnsureBuilt does not build again.
    const SaveType camera = SaveType::Native(&NativeType::Camera);
    SaveTypeRegistry::Register(camera);
    EXPECT_EQ(SaveTypeRegistry::Get(camera), nullptr);
    EXPECT_EQ(TestLog::Count("Save type registry is closed"), 1u);
    SaveTypeRegistry::EnsureBuilt(true);
    EXPECT_EQ(TestLog::Count("Save type registry built"), 0u);
}

TEST_F(SaveStreamTest, HandWrittenValueRecords)
{
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    BoundsSerializer::Write(SaveBounds{Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)}, context);
    const std::vector<uint8_t> bounds = Bytes(writer);
    float size[3];
    std::memcpy(size, bounds.data() + 20 + 8, sizeof(size));
    EXPECT_EQ(size[0], 1.0f);
    TaggedBinaryReader reader(bounds.data(), static_cast<int32_t>(bounds.size()));
    DeserializationContext loading(reader, &store);
    const SaveBounds back = BoundsSerializer::Read(loading, reader.GetLength());
    EXPECT_EQ(back.extents.z, 0.5f);
    EXPECT_EQ(back.center.y, 2.0f);

    // A layout offset record with only its top side.
    TaggedBinaryWriter top;
    top.WriteInt(3, 7);
    const std::vector<uint8_t> topBytes = Bytes(top);
    TaggedBinaryReader topReader(topBytes.data(), static_cast<int32_t>(topBytes.size()));
    DeserializationContext topLoading(topReader, &store);
    const SaveRectOffset offset = RectOffsetSerializer::Read(topLoading, topReader.GetLength());
    EXPECT_EQ(offset.top, 7);
    EXPECT_EQ(offset.left, 0);
    EXPECT_EQ(offset.bottom, 0);
}
} // namespace

