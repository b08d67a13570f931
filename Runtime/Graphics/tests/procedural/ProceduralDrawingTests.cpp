// Procedural draws: the capability checks, the quad expansion through the shared index buffer and
// the statistics.

#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Graphics/ProceduralDrawing.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "tests/support/TestStartup.h"

namespace
{
class ProceduralEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.messages = false;
        startup.managerContext = false;
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_ProceduralEnvironment = ::testing::AddGlobalTestEnvironment(new ProceduralEnvironment);

struct NullDraw
{
    int topology, count, instances;
    bool indexed, indirect;
};

class ProceduralDevice : public RecordingGfxDevice
{
public:
    std::vector<NullDraw> nullDraws;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override
    {
        nullDraws.push_back({topology, vertexCount, instanceCount, false, false});
    }
    void DrawNullGeometryIndirect(int topology, GfxBuffer*, uint32_t) override { nullDraws.push_back({topology, 0, 0, false, true}); }
    void DrawIndexedNullGeometry(int topology, GfxBuffer*, int indexCount, int instanceCount, int) override
    {
        nullDraws.push_back({topology, indexCount, instanceCount, true, false});
    }
};

class ProceduralTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = kShaderCapsInstancing | kShaderCapsCompute;
        caps.hasNativeQuads = 0;
        caps.hasUInt32IndexBuffer = 1;
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        GetGraphicsCaps() = saved;
    }
    GraphicsCaps saved = GetGraphicsCaps();
    ProceduralDevice device;
};
} // namespace

TEST_F(ProceduralTest, QuadsExpandThroughTheIndexBuffer)
{
    const struct
    {
        int vertices, instances;
        bool nativeQuads, uint32Indices;
        int draws, topology, count;
        bool indexed;
        const char* error;
    } cases[] = {
        {7, 1, false, true, 1, 0, 6, true, nullptr},       // one quad, the three extra vertices dropped
        {3, 1, false, true, 0, 0, 0, false, nullptr},      // nothing, silently
        {65536, 1, false, false, 1, 0, 16384 * 6, true, nullptr},
        {65540, 1, false, false, 0, 0, 0, false, "Too much quads for DrawProcedural (platform does not support 32bits index buffer)"},
        {65540, 2, false, true, 1, 0, 16385 * 6, true, nullptr},
        {8, 1, true, true, 1, 2, 8, false, nullptr},       // native quads draw as they are
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().hasNativeQuads = c.nativeQuads ? 1 : 0;
        GetGraphicsCaps().hasUInt32IndexBuffer = c.uint32Indices ? 1 : 0;
        device.nullDraws.clear();
        TestLog::Clear();
        DrawProcedural(device, kProceduralQuads, c.vertices, c.instances);
        ASSERT_EQ(static_cast<int>(device.nullDraws.size()), c.draws) << c.vertices;
        if (c.draws == 1)
        {
            EXPECT_EQ(device.nullDraws[0].topology, c.topology);
            EXPECT_EQ(device.nullDraws[0].count, c.count);
            EXPECT_EQ(device.nullDraws[0].indexed, c.indexed);
            EXPECT_EQ(device.nullDraws[0].instances, c.instances);
        }
        EXPECT_EQ(TestLog::Count(c.error != nullptr ? c.error : "none"), c.error != nullptr ? 1u : 0u);
        if (c.error == nullptr)
        {
            EXPECT_TRUE(TestLog::Messages().empty()) << c.vertices;
        }
    }
}

TEST_F(ProceduralTest, CapabilityChecksAndStatistics)
{
    device.GetFrameStatsForWriting().Reset();
    DrawProcedural(device, kProceduralTriangles, 3, 4);
    EXPECT_EQ(device.GetFrameStats().counterWords[0], 1u);
    EXPECT_EQ(device.GetFrameStats().counters64[2], 12u);
    GetGraphicsCaps().shaderCaps = kShaderCapsCompute;
    DrawProcedural(device, kProceduralTriangles, 3, 1); // one instance never needs instancing
    DrawProcedural(device, kProceduralTriangles, 3, 2);
    EXPECT_EQ(TestLog::Count("Can't do instanced Graphics.DrawProcedural"), 1u);
    DrawProceduralIndirect(device, kProceduralTriangles, device.CreateBuffer(GfxBufferDesc()), 0);
    EXPECT_EQ(TestLog::Count("Can't do indirect Graphics.DrawProcedural"), 1u);
    GetGraphicsCaps().shaderCaps = kShaderCapsInstancing | kShaderCapsCompute;
    DrawProceduralIndirect(device, kProceduralTriangles, nullptr, 0);
    EXPECT_EQ(TestLog::Count("Graphics.DrawProceduralIndirect with invalid buffer"), 1u);
    GfxBuffer* arguments = device.CreateBuffer(GfxBufferDesc());
    DrawProceduralIndirect(device, kProceduralQuads, arguments, 0);
    EXPECT_EQ(TestLog::Count("DrawProceduralIndirect can't draw quads if platform does not support quad topology"), 1u);
    EXPECT_EQ(device.nullDraws.size(), 2u);
    GetGraphicsCaps().hasNativeQuads = 1;
    DrawProceduralIndirect(device, kProceduralQuads, arguments, 16);
    ASSERT_EQ(device.nullDraws.size(), 3u);
    EXPECT_TRUE(device.nullDraws[2].indirect);
    EXPECT_EQ(device.nullDraws[2].topology, kProceduralQuads);
}
