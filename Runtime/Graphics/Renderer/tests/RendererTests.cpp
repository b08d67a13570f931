// The renderer base: defaults and sorting keys, scene entry and exit with the visibility messages,
// the material list, the transform update and the render-node fill, and the serialized form.

#include "Runtime/Graphics/Renderer/tests/RendererTestFixture.h"

#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TypeTree.h"
#include "tests/support/ConvertingReadHelpers.h"

using namespace renderer_test;

namespace renderer_test
{
std::vector<std::string>& MessageLog()
{
    static std::vector<std::string> log;
    return log;
}
} // namespace renderer_test

namespace
{
void RecordInvisible(Object* receiver, int, MessageArgument&)
{
    TestRenderer* r = static_cast<TestRenderer*>(receiver);
    MessageLog().push_back(std::string("invisible in scene=") + (r->IsInScene() ? "1" : "0"));
}
void RecordVisible(Object*, int, MessageArgument&)
{
    MessageLog().push_back("visible");
}

class RendererEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindMeshClasses();
            NativeClassBinding binding;
            binding.factory = &ProduceNativeObject<TestRenderer>;
            binding.size = sizeof(TestRenderer);
            BindNativeClass(NativeType::MeshRenderer, binding);
            RegisterObjectTransfer<TestRenderer>();
        };
        startup.afterStaticInitialize = [] {
            GetMessageHandler().SetMessageHandler(&NativeType::MeshRenderer, kOnBecameInvisible, &RecordInvisible, nullptr);
            GetMessageHandler().SetMessageHandler(&NativeType::MeshRenderer, kOnBecameVisible, &RecordVisible, nullptr);
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        // Sorting layers: "Back" before the default layer (value -1), "Front" after it (value 1).
        dynamic_array<SortingLayerEntry> layers;
        SortingLayerEntry back, def, front;
        back.name = "Back";
        back.uniqueID = 1111;
        def.name = "Default";
        def.uniqueID = 0;
        front.name = "Front";
        front.uniqueID = 2222;
        layers.push_back(back);
        layers.push_back(def);
        layers.push_back(front);
        GetTagManager().SetSortingLayers(layers);
    }
};
::testing::Environment* const g_RendererEnvironment = ::testing::AddGlobalTestEnvironment(new RendererEnvironment);

std::vector<uint8_t> WriteBytes(Object& object)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(object, data, kSkipSceneLinks);
    return std::vector<uint8_t>(data.begin(), data.end());
}

bool ReadBytes(Object& object, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    return ReadObjectFromMemory(object, data, kSkipSceneLinks);
}
} // namespace

TEST_F(RendererTest, DefaultsOfTheDataBlockAndTheRendererFlags)
{
    TestRenderer* r = MakeRenderer();
    const RendererNodeBlock& b = r->GetRendererData().block;
    // Type 1, cast shadows 1, receive shadows, motion vectors 1, reflection probes 1, light probes 1,
    // dynamic occludee; not visible.
    EXPECT_EQ(b.rendererFlags, 1u | (1u << 6) | (1u << 8) | (1u << 10) | (1u << 13) | (1u << 15) | (1u << 18));
    EXPECT_EQ(b.sortingKey, 0x80008000u);
    EXPECT_EQ(b.sortingGroupItem, 0xFFFFF000u);
    EXPECT_EQ(r->GetSortingGroupID(0), 0xFFFFFu);
    EXPECT_EQ(r->GetSortingKey(0), 0xFFFFF00080008000ull);
    EXPECT_EQ(b.lightmapIndex, 0xFFFF);
    EXPECT_EQ(b.lightmapIndexDynamic, 0xFFFF);
    EXPECT_EQ(b.lightmapST, Vector4f(1, 1, 0, 0));
    EXPECT_EQ(b.renderingLayerMask, 1u);
    EXPECT_EQ(b.rendererPriority, 0);
    EXPECT_EQ(b.staticBatchInfo.subMeshCount, 0);
    EXPECT_EQ(r->GetCustomProperties(), nullptr);
    EXPECT_EQ(r->GetLightProbeTetrahedron(), -1);
}

TEST_F(RendererTest, SortingKeysOrderByLayerValueThenOrder)
{
    struct Case
    {
        int16_t layer, order;
        uint32_t key;
    };
    const Case cases[] = {{0, 0, 0x80008000u}, {0, -32768, 0x80000000u}, {-1, 32767, 0x7FFFFFFFu}, {1, 0, 0x80018000u}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeSortingKey(c.layer, c.order), c.key) << c.layer << " " << c.order;

    // Through the component: layer IDs map to values, orders are 16-bit.
    TestRenderer* r = MakeRenderer();
    ASSERT_TRUE(r->SetSortingLayerID(1111));
    r->SetSortingOrder(32767);
    EXPECT_EQ(r->GetSortingKeyWord(), 0x7FFFFFFFu);
    EXPECT_EQ(r->GetSortingLayerID(), 1111);
    EXPECT_EQ(r->GetSortingLayerName(), "Back");
    r->SetSortingLayerName("Front");
    EXPECT_EQ(r->GetSortingLayer(), 1);
    // The serialized unique ID is not written by the setter.
    EXPECT_EQ(r->GetSerializedSortingLayerID(), 0);

    // The same order twice updates the key once.
    const uint32_t updates = r->GetSortingKeyUpdateCount();
    r->SetSortingOrder(5);
    r->SetSortingOrder(5);
    EXPECT_EQ(r->GetSortingKeyUpdateCount(), updates + 1);

    // An unknown ID keeps the old layer and says how to use IDs.
    EXPECT_FALSE(r->SetSortingLayerID(3));
    EXPECT_EQ(r->GetSortingLayer(), 1);
    EXPECT_EQ(TestLog::Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."), 1u);
}

TEST_F(RendererTest, SceneEntryFollowsEnabledSceneFlagAndActivation)
{
    TestRenderer* inactive = MakeRenderer("inactive", false);
    EXPECT_FALSE(inactive->IsInScene());
    // However the two bytes are set, an inactive object stays out.
    inactive->SetEnabled(false);
    inactive->SetEnabled(true);
    inactive->SetSceneFlag(1);
    EXPECT_FALSE(inactive->IsInScene());
    inactive->GetGameObject()->Activate();
    ASSERT_TRUE(inactive->IsInScene());
    EXPECT_EQ(GetRendererRegistry().GetNode(inactive->GetSceneHandle()).m_Renderer, inactive);

    TestRenderer* r = MakeRenderer();
    ASSERT_TRUE(r->IsInScene());
    r->SetSceneFlag(0);
    EXPECT_FALSE(r->IsInScene());
    r->SetSceneFlag(1);
    EXPECT_TRUE(r->IsInScene());
    r->SetEnabled(false);
    EXPECT_FALSE(r->IsInScene());
    r->SetEnabled(true);
    r->GetGameObject()->Deactivate(0);
    EXPECT_FALSE(r->IsInScene());
    // The entry mirrors shadow mode, occludee byte and layer.
    r->GetGameObject()->Activate();
    r->SetShadowCastingMode(3);
    r->SetDynamicOccludee(false);
    const RendererRegistryNode& entry = GetRendererRegistry().GetNode(r->GetSceneHandle());
    EXPECT_EQ(entry.GetShadowCastingMode(), 3u);
    EXPECT_EQ(entry.m_RendererFlag, 0);
    r->GetGameObject()->SetLayer(5);
    EXPECT_EQ(GetRendererRegistry().GetNode(r->GetSceneHandle()).m_Layer, 5u);
}

TEST_F(RendererTest, LeavingTheSceneWhileVisibleSendsOnBecameInvisibleOnceAfterTheEntryIsGone)
{
    TestRenderer* r = MakeRenderer();
    ASSERT_TRUE(r->IsInScene());
    const int32_t seen[] = {r->GetSceneHandle()};
    GetRendererRegistry().RecordVisibility(nullptr, 0, seen, 1);
    EXPECT_TRUE(r->IsVisibleInScene());
    r->SetEnabled(false);
    EXPECT_FALSE(r->IsVisibleInScene());
    EXPECT_EQ(MessageLog(), std::vector<std::string>({"visible", "invisible in scene=0"}));
    // Nothing more once out of the scene.
    GetRendererRegistry().NotifyInvisible();
    GetRendererRegistry().NotifyInvisible();
    EXPECT_EQ(MessageLog().size(), 2u);
}

TEST_F(RendererTest, AdditionsQueuedDuringCullingCompleteWhenApplied)
{
    RendererRegistry& registry = GetRendererRegistry();
    RendererUpdateRegistry& updates = GetRendererUpdateRegistry();
    const size_t before = updates.GetRendererCount();
    registry.SetCullingLock(true);
    TestRenderer* r = MakeRenderer();
    EXPECT_FALSE(r->IsInScene());
    EXPECT_EQ(registry.GetPendingAddCount(), 1u);
    registry.SetCullingLock(false);
    registry.ApplyPendingChanges();
    ASSERT_TRUE(r->IsInScene());
    // The rest of the entry steps ran: the update registry watches the renderer's transform.
    EXPECT_EQ(updates.GetRendererCount(), before + 1);
    EXPECT_TRUE(updates.IsDirty(*r));
    EXPECT_EQ(r->GetTransformUpdateFrame(), -1);
}

TEST_F(RendererTest, TwoRenderersOnOneObjectShareTheParentHierarchyInterest)
{
    const char* names[] = {"Transform", "MeshRenderer", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("two", true, 0, names);
    Keep(go);
    TestRenderer* first = go->QueryComponent<TestRenderer>();
    // A second renderer of the same object (one added through a kind that allows it).
    TestRenderer* second = static_cast<TestRenderer*>(
        Object::Produce(TypeOf<TestRenderer>(), TypeOf<TestRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(second, nullptr);
    go->AddComponentInternal(second);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_TRUE(first->IsInScene() && second->IsInScene());
    const TransformAccess access = go->QueryComponent<Transform>()->GetTransformAccess();
    const int system = Renderer::GetParentHierarchySystem();
    ASSERT_GE(system, 0);
    TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
    EXPECT_TRUE(d.GetSystemInterested(*access.hierarchy, access.index, system));
    first->SetEnabled(false);
    EXPECT_TRUE(d.GetSystemInterested(*access.hierarchy, access.index, system));
    second->SetEnabled(false);
    EXPECT_FALSE(d.GetSystemInterested(*access.hierarchy, access.index, system));
}

TEST_F(RendererTest, ReparentingClearsTheSortingGroupOfTheRenderers)
{
    TestRenderer* r = MakeRenderer("child");
    TestRenderer* parent = MakeRenderer("parent");
    r->SetSortingGroupID(0, 7);
    r->SetSortingGroupOrder(0, 3);
    r->GetGameObject()->QueryComponent<Transform>()->SetParent(parent->GetGameObject()->QueryComponent<Transform>());
    EXPECT_EQ(r->GetSortingGroupID(0), 0xFFFFFu);
}

TEST_F(RendererTest, SceneMaskChangeRewritesTheEntriesOfTheMovedHierarchy)
{
    // Without a scene manager there is no scene: the entry takes all bits.
    TestRenderer* root = MakeRenderer("root");
    TestRenderer* child = MakeRenderer("child");
    TestRenderer* other = MakeRenderer("other");
    child->GetGameObject()->QueryComponent<Transform>()->SetParent(root->GetGameObject()->QueryComponent<Transform>());
    RendererRegistry& registry = GetRendererRegistry();
    EXPECT_EQ(registry.GetNode(root->GetSceneHandle()).m_SceneCullingMask, ~0ull);
    for (TestRenderer* r : {root, child, other})
        registry.GetNode(r->GetSceneHandle()).m_SceneCullingMask = 1;
    GetSceneManagerCallbacks().sceneMaskChanged.Invoke(root->GetGameObject());
    EXPECT_EQ(registry.GetNode(root->GetSceneHandle()).m_SceneCullingMask, ~0ull);
    EXPECT_EQ(registry.GetNode(child->GetSceneHandle()).m_SceneCullingMask, ~0ull);
    EXPECT_EQ(registry.GetNode(other->GetSceneHandle()).m_SceneCullingMask, 1ull);
}

TEST_F(RendererTest, MaterialCountKeepsTheStaticBatchRangeInside)
{
    TestRenderer* r = MakeRenderer();
    r->SetMaterialCount(3);
    r->SetStaticBatchInfo(0, 3);
    r->SetMaterialCount(3);
    EXPECT_EQ(r->GetStaticBatchInfo().subMeshCount, 3);
    r->SetMaterialCount(2);
    EXPECT_EQ(r->GetStaticBatchInfo().subMeshCount, 2);
    EXPECT_EQ(r->GetMaterialCount(), 2);
    r->SetMaterial(42, 1);
    r->SetMaterialCount(4);
    EXPECT_EQ(r->GetMaterialID(1), 42);
    EXPECT_EQ(r->GetMaterialID(3), 0);
    // Loaded data with a range beyond the materials is lowered by the consistency check.
    r->SetStaticBatchInfo(1, 9);
    r->CheckConsistency();
    EXPECT_EQ(r->GetStaticBatchInfo().subMeshCount, 4);
}

TEST_F(RendererTest, TransformUpdateKeepsThePreviousMatrixOfTheFirstUpdateOfAPass)
{
    TestRenderer* r = MakeRenderer();
    Transform* t = r->GetGameObject()->QueryComponent<Transform>();
    r->SetLocalBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)));
    t->SetPosition(Vector3f(10, 0, 0));
    r->MarkTransformDirty();
    RendererUpdateRegistry& updates = GetRendererUpdateRegistry();
    updates.UpdateAll();
    // First update after entering the scene: previous = new.
    EXPECT_EQ(r->GetRendererData().previousWorldMatrix.GetPosition(), Vector3f(10, 0, 0));
    EXPECT_EQ(r->GetRendererData().transformChangeFrame, updates.GetUpdateCount());
    // World bounds: centre moved, extents through the absolute axes.
    t->SetLocalScale(Vector3f(2, 1, 1));
    updates.UpdateAll();
    EXPECT_EQ(r->GetRendererData().worldBounds, AABB(Vector3f(12, 0, 0), Vector3f(2, 2, 3)));
    EXPECT_EQ(GetRendererRegistry().GetBoundsOf(r->GetSceneHandle()), r->GetRendererData().worldBounds);
    // Further updates inside one pass (readers forcing the update after the pass): the previous
    // matrix stays the one saved by the pass's first update.
    t->SetLocalScale(Vector3f(1, 1, 1));
    t->SetPosition(Vector3f(20, 0, 0));
    updates.UpdateAll();
    const uint32_t count = updates.GetUpdateCount();
    t->SetPosition(Vector3f(30, 0, 0));
    r->GetWorldBounds();
    t->SetPosition(Vector3f(40, 0, 0));
    r->GetWorldBounds();
    EXPECT_EQ(updates.GetUpdateCount(), count);
    EXPECT_EQ(r->GetRendererData().previousWorldMatrix.GetPosition(), Vector3f(10, 0, 0));
    EXPECT_EQ(r->GetRendererData().worldMatrix.GetPosition(), Vector3f(40, 0, 0));
}

namespace
{
// What a type's job callbacks saw, in order.
std::vector<std::string> g_JobLog;
RendererUpdateJob g_LastJob;

RendererUpdateJob* LoggedBeginBatch(const RendererUpdateContext& context, MemLabelId label)
{
    g_JobLog.push_back("begin batch");
    return DefaultRendererUpdateBeginBatch(context, label);
}
RendererUpdateJob* LoggedBeginSingle(const RendererUpdateContext& context, Renderer& renderer, MemLabelId label)
{
    g_JobLog.push_back("begin single");
    return DefaultRendererUpdateBeginSingle(context, renderer, label);
}
void LoggedEnd(RendererUpdateJob* job, MemLabelId label)
{
    g_JobLog.push_back("end");
    DefaultRendererUpdateEnd(job, label);
}
void LoggedUpdate(const RendererUpdateJob& job, Renderer& renderer, uint64_t bits)
{
    g_JobLog.push_back(bits == job.ownBit ? "update" : "update with other bits");
    g_LastJob = job;
    renderer.UpdateTransformInfo(job.updateCount);
}

TEST_F(RendererTest, UpdatesRunInsideTheTypesJobsWithTheSceneAsTarget)
{
    TestRenderer* a = MakeRenderer("a");
    TestRenderer* b = MakeRenderer("b");
    RendererUpdateRegistry& updates = GetRendererUpdateRegistry();
    const int type = a->GetRendererType();
    updates.UpdateAll();
    updates.RegisterType(type, &LoggedUpdate, &LoggedBeginBatch, &LoggedBeginSingle, &LoggedEnd);
    struct Restore
    {
        int type;
        ~Restore() { GetRendererUpdateRegistry().RegisterType(type); }
    } restore{type};
    g_JobLog.clear();

    // A pass: one job around both moved renderers.
    a->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 0));
    b->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(2, 0, 0));
    updates.UpdateAll();
    EXPECT_EQ(g_JobLog, std::vector<std::string>({"begin batch", "update", "update", "end"}));
    EXPECT_EQ(g_LastJob.target, &GetRendererRegistry());
    EXPECT_NE(g_LastJob.ownBit, 0u);
    EXPECT_EQ(g_LastJob.combinedMask, updates.GetCombinedMask());
    EXPECT_EQ(g_LastJob.combinedMask & g_LastJob.ownBit, g_LastJob.ownBit);
    EXPECT_EQ(g_LastJob.updateCount, updates.GetUpdateCount());
    EXPECT_EQ(a->GetRendererData().worldMatrix.GetPosition(), Vector3f(1, 0, 0));

    // A reader forcing one renderer up to date: a job of its own; nothing when up to date.
    g_JobLog.clear();
    a->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    a->GetWorldBounds();
    a->GetWorldBounds();
    EXPECT_EQ(g_JobLog, std::vector<std::string>({"begin single", "update", "end"}));
    EXPECT_EQ(a->GetRendererData().worldMatrix.GetPosition(), Vector3f(5, 0, 0));

    // A type without a single-update callback is brought up to date by the next pass only.
    updates.RegisterType(type, &LoggedUpdate, &LoggedBeginBatch, nullptr, &LoggedEnd);
    g_JobLog.clear();
    a->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(6, 0, 0));
    a->GetWorldBounds();
    EXPECT_TRUE(g_JobLog.empty());
    EXPECT_TRUE(updates.IsDirty(*a));
    updates.UpdateAll();
    EXPECT_EQ(a->GetRendererData().worldMatrix.GetPosition(), Vector3f(6, 0, 0));
}

TEST_F(RendererTest, TheDefaultJobTakesTheContextsTargetAndMarksEveryBit)
{
    int scene = 0;
    RendererUpdateContext context;
    context.target = &scene;
    RendererUpdateJob* jobs[2] = {DefaultRendererUpdateBeginBatch(context, kMemRenderer),
                                  DefaultRendererUpdateBeginSingle(context, *MakeRenderer(), kMemRenderer)};
    for (RendererUpdateJob* job : jobs)
    {
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(job) % 8, 0u);
        EXPECT_EQ(job->target, &scene);
        EXPECT_EQ(job->combinedMask, ~0ull);
        EXPECT_EQ(job->ownBit, 0u);
        DefaultRendererUpdateEnd(job, kMemRenderer);
    }
}
} // namespace

TEST_F(RendererTest, StaticallyBatchedRendererWithoutRootDrawsWithTheIdentityTransform)
{
    Renderer::PostInitializeClass();
    TestRenderer* r = MakeRenderer();
    r->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(5, 6, 7));
    r->SetMaterialCount(1);
    r->SetStaticBatchInfo(0, 1);
    ASSERT_NE(Renderer::GetIdentityTransform(), nullptr);
    EXPECT_EQ(r->GetRenderTransform(), Renderer::GetIdentityTransform());
    EXPECT_EQ(r->GetRenderMatrix().GetPosition(), Vector3f(0, 0, 0));
}

TEST_F(RendererTest, RenderNodeTakesOneSheetDirectlyAndSeveralAsAnArray)
{
    TestRenderer* r = MakeRenderer();
    r->SetMaterialCount(2);
    ShaderPropertySheet& shared = r->GetOrCreateCustomProperties();
    RenderNodeQueue queue;
    std::vector<RenderNode> nodes(1);
    RenderNodeFillArgs args;
    args.queue = &queue;
    args.lodFade = 0.25f;
    r->AddAsRenderNode(nodes.data(), args);
    EXPECT_FALSE(nodes[0].multipleSheets);
    EXPECT_EQ(nodes[0].customProperties, &shared);
    EXPECT_EQ(nodes[0].GetSheetForSubset(1), &shared);
    EXPECT_EQ(shared.GetRefCount(), 2);
    EXPECT_EQ(nodes[0].instanceID, r->GetInstanceID());
    EXPECT_EQ(nodes[0].lodFade, 0.25f);
    EXPECT_EQ(nodes[0].materialCount, 2);
    EXPECT_EQ(nodes[0].sortingKey, r->GetSortingKeyWord());
    EXPECT_EQ(nodes[0].sortingGroupWord, 0xFFFFF000u);
    EXPECT_EQ(nodes[0].lightProbeUsage, 1);
    // Copy on write: a node still holds the sheet, so the renderer gets its own copy.
    ShaderPropertySheet& own = r->GetOrCreateCustomProperties();
    EXPECT_NE(&own, &shared);
    EXPECT_EQ(shared.GetRefCount(), 1);
    ReleaseRenderNodeReferences(nodes[0]);

    // Per-material sheets: the material's own, else the renderer-wide one.
    ShaderPropertySheet* perMaterial = new ShaderPropertySheet(kMemShader);
    r->GetPerMaterialProperties().push_back(nullptr);
    r->GetPerMaterialProperties().push_back(perMaterial);
    r->AddAsRenderNode(nodes.data(), args);
    ASSERT_TRUE(nodes[0].multipleSheets);
    ASSERT_EQ(nodes[0].sheetCount, 2);
    EXPECT_EQ(nodes[0].GetSheetForSubset(0), &own);
    EXPECT_EQ(nodes[0].GetSheetForSubset(1), perMaterial);
    EXPECT_EQ(perMaterial->GetRefCount(), 2);
    ReleaseRenderNodeReferences(nodes[0]);
    EXPECT_EQ(perMaterial->GetRefCount(), 1);
    r->ReleasePropertyBlocks();
    EXPECT_EQ(r->GetCustomProperties(), nullptr);
}

TEST_F(RendererTest, ThreeHundredPerMaterialSheetsAreAllHandedToTheNode)
{
    TestRenderer* r = MakeRenderer();
    r->SetMaterialCount(300);
    ShaderPropertySheet& shared = r->GetOrCreateCustomProperties();
    r->GetPerMaterialProperties().resize_initialized(300, nullptr);
    RenderNodeQueue queue;
    std::vector<RenderNode> nodes(1);
    RenderNodeFillArgs args;
    args.queue = &queue;
    r->AddAsRenderNode(nodes.data(), args);
    EXPECT_EQ(nodes[0].sheetCount, 300);
    EXPECT_EQ(nodes[0].GetSheetForSubset(299), &shared);
    EXPECT_EQ(shared.GetRefCount(), 301);
    ReleaseRenderNodeReferences(nodes[0]);
    EXPECT_EQ(shared.GetRefCount(), 1);
}

TEST_F(RendererTest, MakePropertySheetUniqueClonesOnlySharedSheets)
{
    ShaderPropertySheet* slot = nullptr;
    ShaderPropertySheet* created = MakePropertySheetUnique(slot);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRefCount(), 1);
    EXPECT_EQ(MakePropertySheetUnique(slot), created);
    created->AddRef(); // another holder
    ShaderPropertySheet* clone = MakePropertySheetUnique(slot);
    EXPECT_NE(clone, created);
    EXPECT_EQ(created->GetRefCount(), 1);
    EXPECT_EQ(clone->GetRefCount(), 1);
    created->Release();
    clone->Release();
}

// ---- serialized form ----

TEST_F(RendererTest, SerializedFormRoundTripsByteForByte)
{
    TestRenderer* source = MakeRenderer();
    source->SetEnabled(false);
    source->SetShadowCastingMode(2);
    source->SetReceiveShadows(false);
    source->SetFlagBits(kRendererLightProbeShift, 7u, 4);
    source->SetFlagBits(kRendererReflectionProbeShift, 3u, 3);
    source->SetFlagBits(kRendererMotionVectorsShift, 3u, 2);
    source->SetMaterialCount(3);
    source->SetMaterial(11, 0);
    source->SetMaterial(12, 2);
    source->SetStaticBatchInfo(1, 2);
    source->SetSortingOrder(-7);
    const std::vector<uint8_t> bytes = WriteBytes(*source);

    TestRenderer* copy = MakeRenderer("copy");
    ASSERT_TRUE(ReadBytes(*copy, bytes));
    EXPECT_EQ(WriteBytes(*copy), bytes);
    EXPECT_EQ(copy->GetLightProbeUsage(), 4u);
    EXPECT_EQ(copy->GetMaterialCount(), 3);
    EXPECT_EQ(copy->GetSortingOrder(), -7);

    // Layout: seven bytes and a pad, two words, two 16-bit indices, eight floats, the materials, the
    // static batch range, three references, the sorting fields.
    size_t at = 0;
    ASSERT_GE(bytes.size(), 8u);
    const uint8_t expectedBytes[8] = {0, 2, 0, 1, 2, 4, 3, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), expectedBytes, 8), 0);
    at = 8 + 4 + 4 + 2 + 2 + 32;
    uint32_t materialCount = 0;
    std::memcpy(&materialCount, bytes.data() + at, 4);
    EXPECT_EQ(materialCount, 3u);
}

TEST_F(RendererTest, StoredByteValuesAreMaskedToTheirBits)
{
    TestRenderer* source = MakeRenderer();
    std::vector<uint8_t> bytes = WriteBytes(*source);
    ASSERT_GE(bytes.size(), 8u);
    bytes[1] = 5; // shadow casting: two bits
    bytes[5] = 9; // light probe usage: three bits
    TestRenderer* copy = MakeRenderer("copy");
    ASSERT_TRUE(ReadBytes(*copy, bytes));
    EXPECT_EQ(copy->GetShadowCastingMode(), 1u);
    EXPECT_EQ(copy->GetLightProbeUsage(), 1u);
    // The other bits of the flag word are untouched.
    EXPECT_EQ(copy->GetRendererType(), kRendererMesh);
    const std::vector<uint8_t> again = WriteBytes(*copy);
    EXPECT_EQ(again[1], 1);
    EXPECT_EQ(again[5], 1);
}

TEST_F(RendererTest, NoMaterialsWriteACountOfZeroFollowedByTheStaticBatchRange)
{
    TestRenderer* r = MakeRenderer();
    r->SetMaterialCount(0);
    r->SetStaticBatchInfo(0x0102, 0);
    const std::vector<uint8_t> bytes = WriteBytes(*r);
    const size_t at = 8 + 4 + 4 + 2 + 2 + 32;
    ASSERT_GE(bytes.size(), at + 8);
    const uint8_t expected[8] = {0, 0, 0, 0, 0x02, 0x01, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + at, expected, 8), 0);
}

TEST_F(RendererTest, TypeTreeNamesTypesAndFlags)
{
    TestRenderer* r = MakeRenderer();
    TypeTree tree;
    BuildObjectTypeTree(*r, tree, 0);
    struct Field
    {
        const char* path;
        const char* type;
        int32_t size;
        uint32_t flags;
    };
    const Field fields[] = {
        {"m_Enabled", "bool", 1, 0x1},
        {"m_CastShadows", "UInt8", 1, 0},
        {"m_ReceiveShadows", "UInt8", 1, 0x100},
        {"m_DynamicOccludee", "UInt8", 1, 0x100},
        {"m_LightProbeUsage", "UInt8", 1, 0},
        {"m_RenderingLayerMask", "unsigned int", 4, 0},
        {"m_RendererPriority", "int", 4, 0},
        {"m_LightmapIndex", "UInt16", 2, 0x800001},
        {"m_Materials", "vector", -1, 0},
        {"m_StaticBatchInfo", "StaticBatchInfo", 4, 0x1},
        {"m_StaticBatchInfo.subMeshCount", "UInt16", 2, 0x1},
        {"m_StaticBatchRoot", "PPtr<Transform>", -2, 0x1},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", -2, 0},
        {"m_SortingLayerID", "int", 4, 0x800001},
        {"m_SortingLayer", "SInt16", 2, 0x1},
        {"m_SortingOrder", "SInt16", 2, 0x1},
    };
    for (const Field& f : fields)
    {
        TypeTreeIterator it = tree.Root().FindByPath(f.path);
        ASSERT_FALSE(it.IsNull()) << f.path;
        EXPECT_STREQ(it.TypeName(), f.type) << f.path;
        if (f.size >= -1)
            EXPECT_EQ(it.GetNode().m_ByteSize, f.size) << f.path;
        // Alignment marks belong to the serialization layer.
        EXPECT_EQ(it.GetNode().m_MetaFlag & ~0xC000u, f.flags) << f.path;
    }
}

namespace
{
// An older layout without the priority and the later fields.
struct OldRendererLayout
{
    bool m_Enabled = false;
    uint8_t m_CastShadows = 3;
    uint32_t m_RenderingLayerMask = 7;
    static const char* GetTypeString() { return "MeshRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_CastShadows, "m_CastShadows");
        transfer.Align();
        transfer.Transfer(m_RenderingLayerMask, "m_RenderingLayerMask");
    }
};
} // namespace

TEST_F(RendererTest, AFileWithoutTheRendererPriorityKeepsTheDefault)
{
    TestRenderer* r = MakeRenderer();
    OldRendererLayout stored;
    ASSERT_TRUE(ConvertInto(*r, stored));
    EXPECT_FALSE(r->GetEnabled());
    EXPECT_EQ(r->GetShadowCastingMode(), 3u);
    EXPECT_EQ(r->GetRendererData().block.renderingLayerMask, 7u);
    EXPECT_EQ(r->GetRendererData().block.rendererPriority, 0);
    EXPECT_EQ(r->GetLightProbeUsage(), 1u);
}

TEST_F(RendererTest, LightProbeUsageDecidesTheNodeProbeFields)
{
    TestRenderer* r = MakeRenderer();
    r->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    r->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(3, 4, 5));
    GetRendererUpdateRegistry().UpdateAll();
    struct Case
    {
        uint32_t usage;
        int32_t nodeUsage; // proxy volumes do not exist here: usage 2 blends probes
        int32_t tetrahedron;
    };
    const Case cases[] = {{0, 0, -1}, {1, 1, -1}, {2, 1, -1}, {3, 3, -1}, {4, 4, -1}};
    RenderNodeQueue queue;
    std::vector<RenderNode> nodes(1);
    RenderNodeFillArgs args;
    args.queue = &queue;
    for (const Case& c : cases)
    {
        r->SetFlagBits(kRendererLightProbeShift, 7u, c.usage);
        r->AddAsRenderNode(nodes.data(), args);
        EXPECT_EQ(nodes[0].lightProbeUsage, c.nodeUsage) << c.usage;
        EXPECT_EQ((nodes[0].rendererFlags >> kRendererLightProbeShift) & 7u, static_cast<uint32_t>(c.nodeUsage)) << c.usage;
        EXPECT_EQ(nodes[0].lightProbeTetrahedron, c.tetrahedron) << c.usage;
        EXPECT_EQ(nodes[0].lightProbeProxyVolumeIndex, -1);
        // Without an anchor the probes sample at the bounds centre.
        EXPECT_EQ(nodes[0].probeSamplePosition, Vector3f(3, 4, 5)) << c.usage;
        ReleaseRenderNodeReferences(nodes[0]);
    }
}
