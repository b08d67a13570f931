// Line and trail renderers on game objects: parameters and their old data, positions and their
// messages, bounds, the per-camera preparation into one shared buffer, the strip draws of their
// nodes, and the trail's point recording, expiry and tail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/ConvertingRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

namespace
{
class LineRendererEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        // Several renderers build their vertices as parallel jobs.
        startup.jobWorkers = 2;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindLineRendererClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new LineRendererEnvironment);

class LineRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        GetRendererRegistry().ApplyPendingChanges();
        TestLog::Close();
    }
    template<class T>
    T* Make(const char* component)
    {
        const char* names[] = {"Transform", component, nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags("g", true, 0, names);
        m_Objects.push_back(go->GetInstanceID());
        return go->QueryComponent<T>();
    }
    static LineViewFrame IdentityFrame()
    {
        LineViewFrame f;
        f.worldToView.SetIdentity();
        f.viewToWorld.SetIdentity();
        return f;
    }
    std::vector<int32_t> m_Objects;
};

// ---- parameters ----

TEST(LineParametersRules, ConsistencyClampsAndWidthAndColourSetters)
{
    LineParameters p{kMemDefault};
    p.widthMultiplier = -1.0f;
    p.numCornerVertices = 120;
    p.numCapVertices = -4;
    p.shadowBias = -0.5f;
    p.CheckConsistency();
    EXPECT_EQ(p.widthMultiplier, 0.0f);
    EXPECT_EQ(p.numCornerVertices, 90);
    EXPECT_EQ(p.numCapVertices, 0);
    EXPECT_EQ(p.shadowBias, 0.0f);

    // A one-key curve gets its end key at time 1; with a multiplier of 2 widths are stored halved.
    p.Reset();
    p.widthMultiplier = 2.0f;
    p.SetEndWidth(3.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(p.GetEndWidth(), 3.0f);
    p.SetStartWidth(1.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, 0.5f);
    // A curve without keys gets a first key instead of a write past its end.
    p.widthCurve.RemoveKeys(0, 2);
    p.SetStartWidth(4.0f);
    EXPECT_FLOAT_EQ(p.GetStartWidth(), 4.0f);

    // One colour key and one alpha key: the end colour makes a second of each at time 1.
    GradientColorKey c{ColorRGBAf(1, 0, 0, 1), 0.0f};
    GradientAlphaKey a{1.0f, 0.0f};
    p.colorGradient.m_NumColorKeys = 1;
    p.colorGradient.m_NumAlphaKeys = 1;
    (void)c;
    (void)a;
    p.SetEndColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.3f));
    EXPECT_EQ(p.colorGradient.GetNumColorKeys(), 2);
    EXPECT_EQ(p.colorGradient.GetNumAlphaKeys(), 2);
    EXPECT_EQ(p.colorGradient.m_ColorTimes[1], 65535);
    EXPECT_FLOAT_EQ(p.colorGradient.m_Keys[1].g, 102.0f / 255.0f);
    p.SetStartColor(ColorRGBAf(0.5f, 2.0f, -1.0f, 0.25f));
    const ColorRGBAf s = p.GetStartColor();
    EXPECT_FLOAT_EQ(s.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.g, 1.0f);
    EXPECT_FLOAT_EQ(s.b, 0.0f);
    EXPECT_FLOAT_EQ(s.a, 64.0f / 255.0f);
}

// The stored form of the first version: two widths and two colours.
struct OldLineParameters
{
    static const char* GetTypeString() { return "LineParameters"; }
    float startWidth = 0.0f;
    float endWidth = 0.0f;
    ColorRGBA32 startColor;
    ColorRGBA32 endColor;
    int version = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
    }
};

void ConvertLineParameters(OldLineParameters& stored, LineParameters& out)
{
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree, 0, &stored, sizeof(stored));
        build.Transfer(stored, "Base");
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        write.Transfer(stored, "Base");
        write.FinishWriting();
    }
    MemoryCacheReader reader(data.data(), data.size());
    ConvertingReadTransfer read;
    read.Setup(tree.Root(), 0, data.size(), 0, kMemTempAlloc);
    read.BeginReading(&reader);
    read.Transfer(out, "Base");
    read.FinishReading();
}

TEST(LineParametersRules, OldDataUpgrades)
{
    struct Case
    {
        float start, end;
        int version;
        float multiplier, key0, key1, bias;
    };
    const Case cases[] = {
        {0.5f, 2.0f, 1, 2.0f, 0.25f, 1.0f, 0.0f},
        {0.5f, 0.8f, 1, 1.0f, 0.5f, 0.8f, 0.0f},
        {0.5f, 0.8f, 2, 1.0f, 1.0f, 1.0f, 0.0f}, // version 2: only the bias goes to 0
    };
    for (const Case& c : cases)
    {
        OldLineParameters old;
        old.startWidth = c.start;
        old.endWidth = c.end;
        old.startColor = ColorRGBA32(255, 0, 0, 255);
        old.endColor = ColorRGBA32(0, 0, 255, 0);
        old.version = c.version;
        LineParameters p{kMemDefault};
        ConvertLineParameters(old, p);
        EXPECT_FLOAT_EQ(p.widthMultiplier, c.multiplier) << c.version;
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, c.key0) << c.version;
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(p.widthCurve.GetKeyCount() - 1).value, c.key1) << c.version;
        EXPECT_EQ(p.shadowBias, c.bias) << c.version;
        if (c.version == 1)
        {
            EXPECT_FLOAT_EQ(p.colorGradient.m_Keys[0].r, 1.0f);
            EXPECT_FLOAT_EQ(p.colorGradient.m_Keys[1].b, 1.0f);
            EXPECT_FLOAT_EQ(p.colorGradient.m_Keys[1].a, 0.0f);
        }
    }
}

// ---- line renderer ----

TEST_F(LineRendererTest, PositionOperationsAndTheirMessages)
{
    LineRenderer* r = Make<LineRenderer>("LineRenderer");
    ASSERT_EQ(r->GetPositionCount(), 2); // the reset line from (0,0,0) to (0,0,1)
    EXPECT_EQ(r->GetPosition(1).z, 1.0f);

    r->SetPosition(2, Vector3f(9, 9, 9));
    EXPECT_EQ(TestLog::Count("LineRenderer.SetPosition index out of bounds!"), 1u);
    EXPECT_EQ(r->GetPosition(-1).x, 0.0f);
    EXPECT_EQ(TestLog::Count("LineRenderer.GetPosition index out of bounds!"), 1u);

    r->SetPositionsCount(5);
    ASSERT_EQ(r->GetPositionCount(), 5);
    EXPECT_EQ(r->GetPosition(1).z, 1.0f);
    EXPECT_EQ(r->GetPosition(4).z, 0.0f);

    // Longer arrays copy as many as there are positions; shorter ones leave the rest.
    const Vector3f many[6] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    r->SetPositions(many, 6);
    EXPECT_EQ(r->GetPositionCount(), 5);
    EXPECT_EQ(r->GetPosition(4).x, 5.0f);
    const Vector3f few[2] = {{7, 0, 0}, {8, 0, 0}};
    r->SetPositions(few, 2);
    EXPECT_EQ(r->GetPosition(1).x, 8.0f);
    EXPECT_EQ(r->GetPosition(2).x, 3.0f);

    r->SetPositionsCount(-3);
    EXPECT_EQ(r->GetPositionCount(), 0);
    EXPECT_EQ(TestLog::Count("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"), 1u);
}

TEST_F(LineRendererTest, BoundsGrowByHalfTheMultiplierInWorldAndLocalSpace)
{
    LineRenderer* r = Make<LineRenderer>("LineRenderer");
    r->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    const Vector3f points[2] = {{0, 0, 0}, {4, 2, 0}};
    r->SetPositions(points, 2);
    r->UnsharedParameters().widthMultiplier = 2.0f;
    LineRenderer::UpdateTransform(*r, 1);
    AABB world = r->GetRendererData().worldBounds;
    EXPECT_FLOAT_EQ(world.m_Center.x, 2.0f);
    EXPECT_FLOAT_EQ(world.m_Extent.x, 3.0f);
    EXPECT_FLOAT_EQ(world.m_Extent.z, 1.0f);
    EXPECT_FLOAT_EQ(r->GetRendererData().localBounds.m_Center.x, -8.0f);

    r->SetUseWorldSpace(false);
    LineRenderer::UpdateTransform(*r, 2);
    world = r->GetRendererData().worldBounds;
    EXPECT_FLOAT_EQ(world.m_Center.x, 12.0f);
    EXPECT_FLOAT_EQ(r->GetRendererData().localBounds.m_Center.x, 2.0f);
}

TEST_F(LineRendererTest, PreparationSharesOneBufferAndNodesDrawStrips)
{
    ScopedRecordingDevice device;
    struct Case
    {
        int positions;
        bool loop;
        int corners, caps;
        bool lit;
        uint64_t vertices;
    };
    const Case cases[] = {
        {3, false, 4, 2, false, 30},
        {4, true, 0, 0, false, 10},
        {1, false, 0, 0, false, 0},
        {2, false, 0, 0, true, 4},
    };
    std::vector<BaseRenderer*> renderers;
    for (const Case& c : cases)
    {
        LineRenderer* r = Make<LineRenderer>("LineRenderer");
        r->SetPositionsCount(c.positions);
        for (int i = 0; i < c.positions; ++i)
            r->SetPosition(i, Vector3f(static_cast<float>(i), static_cast<float>(i % 2), 0.0f));
        r->SetLoop(c.loop);
        LineParameters& p = r->UnsharedParameters();
        p.numCornerVertices = c.corners;
        p.numCapVertices = c.caps;
        p.generateLightingData = c.lit;
        p.widthMultiplier = 0.2f;
        LineRenderer::UpdateTransform(*r, 1);
        renderers.push_back(r);
    }
    LineRenderer::PrepareGeometry(renderers.data(), static_cast<int>(renderers.size()), IdentityFrame(), false);
    EXPECT_EQ(device->buffersCreated, 1);
    RenderNodeQueue queue;
    queue.GetNodeStorage().resize(renderers.size());
    int written = 0;
    GfxBuffer* shared = nullptr;
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        LineRenderer* r = static_cast<LineRenderer*>(static_cast<Renderer*>(renderers[i]));
        EXPECT_EQ(r->GetDrawData().vertexCount, cases[i].vertices) << i;
        RenderNodeFillArgs args;
        args.queue = &queue;
        args.outIndex = written;
        const int index = r->AddAsRenderNode(queue.GetNodeStorage().data(), args);
        if (cases[i].vertices == 0)
        {
            EXPECT_EQ(index, -1);
            continue;
        }
        ASSERT_EQ(index, written);
        if (shared == nullptr)
            shared = r->GetDrawData().buffer;
        EXPECT_EQ(r->GetDrawData().buffer, shared);
        EXPECT_EQ(r->GetDrawData().byteOffset % (cases[i].lit ? 52 : 24), 0);
        ++written;
    }
    queue.SetPreparedCount(written);
    for (int n = 0; n < written; ++n)
        queue.GetNode(static_cast<size_t>(n)).drawCallback(queue, n, 0xFF, 0);
    ASSERT_EQ(device->draws_.size(), 3u);
    EXPECT_EQ(device->draws_[0].range.topology, 1u);
    EXPECT_EQ(device->draws_[0].range.vertexCount, 30u);
    EXPECT_EQ(device->draws_[1].range.firstVertex, 30u);
    EXPECT_EQ(device->draws_[1].range.vertexCount, 10u);
    EXPECT_EQ(device->draws_[2].streams[0].stride, 52u);
    queue.Clear(false);
}

TEST_F(LineRendererTest, HorizontalLineVerticesSpanItsWidth)
{
    ScopedRecordingDevice device;
    LineRenderer* r = Make<LineRenderer>("LineRenderer");
    const Vector3f points[2] = {{-1, 0, 0}, {1, 0, 0}};
    r->SetPositions(points, 2);
    LineParameters& p = r->UnsharedParameters();
    p.widthMultiplier = 0.2f;
    p.alignment = kLineAlignmentTransformZ;
    LineRenderer::UpdateTransform(*r, 1);
    BaseRenderer* list[] = {r};
    LineRenderer::PrepareGeometry(list, 1, IdentityFrame(), false);
    ASSERT_EQ(r->GetDrawData().vertexCount, 4u);
    const auto* bytes = static_cast<RecordingBuffer*>(r->GetDrawData().buffer)->bytes.data();
    LineVertex v[4];
    std::memcpy(v, bytes + r->GetDrawData().byteOffset, sizeof(v));
    for (const LineVertex& vertex : v)
    {
        EXPECT_NEAR(std::fabs(vertex.position.y), 0.1f, 1e-5f);
        EXPECT_NEAR(std::fabs(vertex.position.x), 1.0f, 1e-5f);
        EXPECT_NEAR(vertex.position.z, 0.0f, 1e-5f);
    }
}

TEST_F(LineRendererTest, TransformZLineInWorldAndIdentityLocalSpaceGiveTheSameVertices)
{
    ScopedRecordingDevice device;
    std::vector<BaseRenderer*> list;
    for (bool world : {true, false})
    {
        LineRenderer* r = Make<LineRenderer>("LineRenderer");
        const Vector3f points[3] = {{-1, 0, 0}, {0, 1, 0.5f}, {1, 0, 0}};
        r->SetPositionsCount(3);
        r->SetPositions(points, 3);
        r->SetUseWorldSpace(world);
        LineParameters& p = r->UnsharedParameters();
        p.alignment = kLineAlignmentTransformZ;
        p.numCornerVertices = 2;
        LineRenderer::UpdateTransform(*r, 1);
        list.push_back(r);
    }
    LineRenderer::PrepareGeometry(list.data(), 2, IdentityFrame(), false);
    const LineDrawData& a = static_cast<LineRenderer*>(static_cast<Renderer*>(list[0]))->GetDrawData();
    const LineDrawData& b = static_cast<LineRenderer*>(static_cast<Renderer*>(list[1]))->GetDrawData();
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.vertexCount, 10u);
    const uint8_t* bytes = static_cast<RecordingBuffer*>(a.buffer)->bytes.data();
    for (uint64_t i = 0; i < a.vertexCount; ++i)
    {
        LineVertex va, vb;
        std::memcpy(&va, bytes + a.byteOffset + i * sizeof(LineVertex), sizeof(LineVertex));
        std::memcpy(&vb, bytes + b.byteOffset + i * sizeof(LineVertex), sizeof(LineVertex));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(va.position[k], vb.position[k], 1e-5f) << i;
    }
}

TEST_F(LineRendererTest, TooManyVerticesSkipTheLineWithAWarning)
{
    ScopedRecordingDevice device;
    LineRenderer* r = Make<LineRenderer>("LineRenderer");
    // Position counts stop where two vertices a point still fit the byte limit.
    const int32_t cap = static_cast<int32_t>(kMaxLineVertexBytes / 24 / 2);
    r->SetPositionsCount(cap + 10);
    EXPECT_EQ(r->GetPositionCount(), cap);
    EXPECT_EQ(TestLog::Count("LineRenderer.SetPositionsCount: Vertex count is larger than a line can draw."), 1u);
    // One cap vertex takes the line past the limit: it is skipped before anything is built.
    r->UnsharedParameters().numCapVertices = 1;
    BaseRenderer* list[] = {r};
    LineRenderer::PrepareGeometry(list, 1, IdentityFrame(), false);
    EXPECT_EQ(r->GetDrawData().vertexCount, 0u);
    EXPECT_EQ(device->buffersCreated, 0);
    EXPECT_EQ(TestLog::Count("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count."), 1u);
}

TEST_F(LineRendererTest, ParametersSharedWithAPendingBuildAreCopiedBeforeAWrite)
{
    LineRenderer* r = Make<LineRenderer>("LineRenderer");
    LineParameters* held = r->m_Parameters;
    held->AddRef(); // a build still reading the block
    r->UnsharedParameters().widthMultiplier = 3.0f;
    EXPECT_NE(r->m_Parameters, held);
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    held->Release();
}

// ---- trail renderer ----

TEST_F(LineRendererTest, TrailRecordsOnlyStrictlyFartherPointsAndReusesItsRing)
{
    TrailRenderer* t = Make<TrailRenderer>("TrailRenderer");
    EXPECT_EQ(t->GetTime(), 5.0f);
    t->SetMinVertexDistance(1.0f);
    t->AddPointIfFar(Vector3f(0, 0, 0), 0.0f);
    t->AddPointIfFar(Vector3f(1, 0, 0), 0.1f); // exactly the minimum distance: nothing
    EXPECT_EQ(t->GetPointCount(), 1);
    t->AddPointIfFar(Vector3f(1.5f, 0, 0), 0.2f);
    t->AddPointIfFar(Vector3f(3, 0, 0), 0.3f);
    EXPECT_EQ(t->GetPointCount(), 3);
    EXPECT_EQ(t->GetRingSize(), 3);
    // The oldest goes once the one after it expired too; the ring keeps its size.
    t->ExpirePoints(5.25f, false);
    EXPECT_EQ(t->GetPointCount(), 2);
    t->AddPoint(Vector3f(5, 0, 0), 5.3f);
    EXPECT_EQ(t->GetRingSize(), 3);
    EXPECT_EQ(t->GetPointFromNewest(0).position.x, 5.0f);
    EXPECT_EQ(t->GetPointFromNewest(2).position.x, 1.5f);
}

TEST_F(LineRendererTest, TrailExpiryKeepsTheAnchorAndSlidesTheTail)
{
    TrailRenderer* t = Make<TrailRenderer>("TrailRenderer");
    t->AddPoint(Vector3f(0, 0, 0), 0.0f);
    t->AddPoint(Vector3f(2, 0, 0), 1.0f);
    t->ExpirePoints(5.5f, false);
    EXPECT_EQ(t->GetPointCount(), 2);
    std::vector<Vector3f> positions;
    std::vector<float> widths;
    // Drawn: current (4,0,0), then (2,0,0), then the tail halfway from (0,0,0) to (2,0,0).
    TrailPoints points(kMemDefault);
    for (int k = t->GetPointCount() - 1; k >= 0; --k)
        points.items.push_back(t->GetPointFromNewest(k));
    TrailRenderer::GatherBuildPoints(points, 0, 2, Vector3f(4, 0, 0), 5.5f, 5.0f, true, positions, widths);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_FLOAT_EQ(positions[0].x, 4.0f);
    EXPECT_FLOAT_EQ(positions[1].x, 2.0f);
    EXPECT_FLOAT_EQ(positions[2].x, 1.0f);
    t->ExpirePoints(6.5f, false);
    EXPECT_EQ(t->GetPointCount(), 0);
}

TEST_F(LineRendererTest, HiddenTrailPointsHaveWidthZero)
{
    TrailRenderer* t = Make<TrailRenderer>("TrailRenderer");
    t->AddPoint(Vector3f(0, 0, 0), 0.0f);
    t->SetEmitting(false);
    t->AddPoint(Vector3f(1, 0, 0), 0.5f);
    TrailPoints points(kMemDefault);
    points.items = {t->GetPointFromNewest(1), t->GetPointFromNewest(0)};
    std::vector<Vector3f> positions;
    std::vector<float> widths;
    TrailRenderer::GatherBuildPoints(points, 0, 2, Vector3f(2, 0, 0), 0.5f, 5.0f, false, positions, widths);
    EXPECT_EQ(widths, (std::vector<float>{0.0f, 0.0f, 1.0f}));
}

TEST_F(LineRendererTest, MovingTrailRecordsTheOldAndNewPositionAndDraws)
{
    ScopedRecordingDevice device;
    TrailRenderer* t = Make<TrailRenderer>("TrailRenderer");
    Transform* transform = t->GetGameObject()->QueryComponent<Transform>();
    GetRendererUpdateRegistry().UpdateAll();
    EXPECT_EQ(t->GetPointCount(), 0); // never moved: nothing recorded
    transform->SetPosition(Vector3f(3, 0, 0));
    GetRendererUpdateRegistry().UpdateAll();
    ASSERT_EQ(t->GetPointCount(), 2);
    EXPECT_EQ(t->GetPointFromNewest(1).position.x, 0.0f);
    EXPECT_EQ(t->GetPointFromNewest(0).position.x, 3.0f);
    EXPECT_GE(t->GetRendererData().worldBounds.m_Extent.x, 1.5f);
    BaseRenderer* list[] = {t};
    TrailRenderer::PrepareGeometry(list, 1, IdentityFrame(), false);
    EXPECT_EQ(t->GetDrawData().vertexCount, 6u); // current position plus two points
    // Clearing forgets the points; the next move starts a new trail.
    t->Clear();
    EXPECT_EQ(t->GetPointCount(), 0);
}
// The trail's first stored form: two widths and five colours.
struct OldDeprecatedColors
{
    static const char* GetTypeString() { return "DeprecatedColors"; }
    ColorRGBA32 colors[5];
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

struct OldTrailRenderer
{
    static const char* GetTypeString() { return "TrailRenderer"; }
    float m_Time = 2.0f;
    float m_StartWidth = 3.0f;
    float m_EndWidth = 1.5f;
    OldDeprecatedColors m_Colors;
    float m_MinVertexDistance = 0.25f;
    bool m_Autodestruct = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Time, "m_Time");
        transfer.Transfer(m_StartWidth, "m_StartWidth");
        transfer.Transfer(m_EndWidth, "m_EndWidth");
        transfer.Transfer(m_Colors, "m_Colors");
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        transfer.Align();
    }
};

TEST_F(LineRendererTest, OldTrailDataGetsItsWidthsAndFiveColours)
{
    TrailRenderer* t = Make<TrailRenderer>("TrailRenderer");
    OldTrailRenderer old;
    for (int i = 0; i < 5; ++i)
        old.m_Colors.colors[i] = ColorRGBA32(static_cast<uint8_t>(i * 60), 0, 255, static_cast<uint8_t>(255 - i * 50));
    ASSERT_TRUE(ConvertInto(*t, old));
    EXPECT_EQ(t->GetTime(), 2.0f);
    EXPECT_EQ(t->GetMinVertexDistance(), 0.25f);
    const LineParameters& p = *t->m_Parameters;
    EXPECT_FLOAT_EQ(p.widthMultiplier, 3.0f);
    EXPECT_FLOAT_EQ(p.GetStartWidth(), 3.0f);
    EXPECT_FLOAT_EQ(p.GetEndWidth(), 1.5f);
    ASSERT_EQ(p.colorGradient.GetNumColorKeys(), 5);
    ASSERT_EQ(p.colorGradient.GetNumAlphaKeys(), 5);
    EXPECT_NEAR(p.colorGradient.GetColorKey(2).time, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(p.colorGradient.GetColorKey(4).color.r, 240.0f / 255.0f);
    EXPECT_FLOAT_EQ(p.colorGradient.GetAlphaKey(4).alpha, 55.0f / 255.0f);
}
} // namespace
