// The command buffer executor against a recording device: streams built by a test-only builder, the
// device state saved and restored around a buffer, the stream's end on an unknown code, temporary
// render textures by name, built-in targets, the async-compute check, and event lists.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/TestStartup.h"

namespace
{
class CommandBufferEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.bindClasses = [] {
            RegisterShaderClass();
            BindTextureClasses();
            BindRenderTextureClasses();
        };
        StartTestEngine(startup);
        if (!PropertyNameRegistryExists())
            InitializePropertyNameRegistry();
        if (GetPassStateContextPtr() == nullptr)
            CreatePassStateContext();
        m_Device = new GfxDevice(kMemGfxDevice);
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
    }
    GfxDevice* m_Device = nullptr;
};
::testing::Environment* const g_CommandBufferEnvironment = ::testing::AddGlobalTestEnvironment(new CommandBufferEnvironment);

// Writes records in the stream format: code at a 4-byte boundary, payload (8-aligned where the
// layout says so) padded to the layout's length.
class StreamBuilder
{
public:
    explicit StreamBuilder(RenderingCommandBuffer& buffer) : m_Buffer(buffer) {}
    template<class... Fields>
    StreamBuilder& Add(int32_t code, Fields... fields)
    {
        std::vector<uint8_t>& s = m_Buffer.stream;
        s.resize((s.size() + 3) & ~size_t(3));
        Append(code);
        const RenderingCommandLayout& layout = GetRenderingCommandLayout(code);
        if (layout.aligned8)
            s.resize((s.size() + 7) & ~size_t(7));
        const size_t start = s.size();
        (Append(fields), ...);
        if (s.size() < start + layout.payload)
            s.resize(start + layout.payload);
        return *this;
    }
    // A code outside the command set, with no payload.
    StreamBuilder& Raw(int32_t code)
    {
        Append(code);
        return *this;
    }

private:
    template<class T>
    void Append(const T& value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        m_Buffer.stream.insert(m_Buffer.stream.end(), p, p + sizeof(T));
    }
    RenderingCommandBuffer& m_Buffer;
};

struct RenderTarget16
{
    float m[16];
};
RenderTarget16 Scaled(float s)
{
    RenderTarget16 m{};
    m.m[0] = m.m[5] = m.m[10] = s;
    m.m[15] = 1.0f;
    return m;
}

float GlobalFloat(const char* name)
{
    const ShaderPropertySheet& sheet = GetPassStateContextPtr()->properties;
    const int index = sheet.FindIndex(FastPropertyName(name), kShaderPropFloat);
    return index < 0 ? -1.0f : sheet.GetFloatAt(index);
}

RenderTexture* g_FakeBuiltin[20] = {};
RenderTexture* FakeBuiltinTarget(int type)
{
    return g_FakeBuiltin[type];
}

class CommandBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 2048;
        caps.npotRenderTextureSupport = 2;
        for (uint32_t& bits : caps.formatSupport)
            bits = 0xFFFFFFFFu;
        savedServices = GetCommandBufferServices();
        GetCommandBufferServices().builtinTarget = &FakeBuiltinTarget;
        buffer = new RenderingCommandBuffer();
        buffer->name = "Frame";
        device().SetBackBufferActive();
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        buffer->Release();
        GetCommandBufferServices() = savedServices;
        GetGraphicsCaps() = savedCaps;
        std::fill(g_FakeBuiltin, g_FakeBuiltin + 20, nullptr);
    }
    static GfxDevice& device() { return GetGfxDevice(); }
    void Run(int32_t queue = RenderingCommandBuffer::kDefaultQueue)
    {
        buffer->Execute(*GetPassStateContextPtr(), nullptr, false, nullptr, queue, nullptr);
    }
    GraphicsCaps savedCaps = GetGraphicsCaps();
    CommandBufferServices savedServices;
    RenderingCommandBuffer* buffer = nullptr;
};
} // namespace

TEST_F(CommandBufferTest, DeviceStateIsRestoredAfterTheBufferAndAfterAnUnknownCode)
{
    for (bool unknownCode : {false, true})
    {
        buffer->stream.clear();
        device().SetUserDepthBias(0.0f, 0.0f);
        device().DisableScissor();
        Matrix4x4f identity;
        identity.SetIdentity();
        device().SetViewMatrix(identity);
        StreamBuilder b(*buffer);
        b.Add(kCmdSetGlobalDepthBias, 2.0f, 3.0f).Add(kCmdEnableScissorRect, 1.0f, 2.0f, 30.0f, 40.0f);
        b.Add(kCmdSetViewAndProjectionMatrices, Scaled(2), Scaled(3), uint8_t(1), uint8_t(1));
        if (unknownCode)
            b.Raw(50);
        const int32_t id = ShaderPropertyToID("_CommandBufferValue");
        b.Add(kCmdSetGlobalFloat, id, 7.0f);
        GetPassStateContextPtr()->properties.SetFloat(FastPropertyName("_CommandBufferValue"), 0.0f);
        TestLog::Clear();
        Run();
        float bias = -1, slope = -1;
        device().GetUserDepthBias(bias, slope);
        EXPECT_EQ(bias, 0.0f);
        EXPECT_EQ(slope, 0.0f);
        EXPECT_FALSE(device().IsScissorEnabled());
        EXPECT_EQ(device().GetViewMatrix().Get(0, 0), 1.0f);
        EXPECT_EQ(TestLog::Count("Unknown RenderingCommandBuffer command: 50 (previous command: 34) in Frame"), unknownCode ? 1u : 0u);
        // The command after the unknown code never ran.
        EXPECT_EQ(GlobalFloat("_CommandBufferValue"), unknownCode ? 0.0f : 7.0f);
    }
}

TEST_F(CommandBufferTest, TemporaryTexturesAreFoundByNameUntilReleased)
{
    const int32_t name = ShaderPropertyToID("_TempTarget");
    RenderTextureDesc desc;
    desc.width = desc.height = 32;
    StreamBuilder b(*buffer);
    b.Add(kCmdGetTemporaryRT, name, desc, int32_t(1), uint8_t(0));
    b.Add(kCmdSetRenderTarget, int32_t(-1), int32_t(0), name, int32_t(0), int32_t(0), int32_t(0), uint32_t(0));
    b.Add(kCmdReleaseTemporaryRT, name);
    b.Add(kCmdSetRenderTarget, int32_t(-1), int32_t(0), name, int32_t(0), int32_t(0), int32_t(0), uint32_t(0));
    // Built-in type 2 without a target is the back buffer; type 5 without one is reported.
    b.Add(kCmdSetRenderTarget, int32_t(-1), int32_t(2), int32_t(-1), int32_t(0), int32_t(0), int32_t(0), uint32_t(0));
    b.Add(kCmdSetRenderTarget, int32_t(-1), int32_t(5), int32_t(-1), int32_t(0), int32_t(0), int32_t(0), uint32_t(0));
    const size_t usedBefore = GetRenderBufferManager().GetUsedTextureCount();
    Run();
    EXPECT_EQ(TestLog::Count("CommandBuffer: temporary render texture _TempTarget not found while executing Frame (SetRenderTarget)"), 1u);
    EXPECT_EQ(TestLog::Count("CommandBuffer: built-in render texture type 2 not found while executing Frame (SetRenderTarget)"), 0u);
    EXPECT_EQ(TestLog::Count("CommandBuffer: built-in render texture type 5 not found while executing Frame (SetRenderTarget)"), 1u);
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), usedBefore);
    // The targets changed, so the back buffer is active again.
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(CommandBufferTest, TemporaryTexturesOfTheExecutionGoBackToThePool)
{
    const int32_t name = ShaderPropertyToID("_Kept");
    RenderTextureDesc desc;
    desc.width = desc.height = 16;
    StreamBuilder(*buffer).Add(kCmdGetTemporaryRT, name, desc, int32_t(0), uint8_t(0));
    const size_t usedBefore = GetRenderBufferManager().GetUsedTextureCount();
    std::vector<TempRTPair> callerPairs;
    buffer->Execute(*GetPassStateContextPtr(), nullptr, false, &callerPairs, RenderingCommandBuffer::kDefaultQueue, nullptr);
    ASSERT_EQ(callerPairs.size(), 1u); // the caller's list keeps them
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), usedBefore + 1);
    GetRenderBufferManager().ReleaseTempBuffer(callerPairs[0].texture);
    Run();
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), usedBefore);
}

TEST_F(CommandBufferTest, AsyncComputeMessageAppearsOnceOffTheGraphicsQueue)
{
    const int32_t id = ShaderPropertyToID("_AsyncValue");
    StreamBuilder(*buffer).Add(kCmdDispatchCompute, 0, 0, 1, 1, 1, 0, 0).Add(kCmdSetGlobalFloat, id, 1.0f).Add(kCmdSetGlobalFloat, id, 2.0f);
    const std::string message =
        "Command buffer Frame contains at least one command (command type: 25) that is not suitable to be executed in async compute: (previous "
        "command: 9)";
    Run();
    EXPECT_EQ(TestLog::Count(message), 0u);
    Run(1);
    EXPECT_EQ(TestLog::Count(message), 1u);
    // The command still ran.
    EXPECT_EQ(GlobalFloat("_AsyncValue"), 2.0f);
}

TEST_F(CommandBufferTest, KeywordsSetByTheBufferStaySet)
{
    StreamBuilder(*buffer).Add(kCmdSetShaderKeyword, int32_t(40), uint8_t(1));
    GetPassStateContextPtr()->keywords.Disable(40);
    Run();
    EXPECT_TRUE(GetPassStateContextPtr()->keywords.IsEnabled(40));
    GetPassStateContextPtr()->keywords.Disable(40);
}

TEST_F(CommandBufferTest, EventListsCopyDeeplyAndRunByMask)
{
    const int32_t id = ShaderPropertyToID("_EventValue");
    StreamBuilder(*buffer).Add(kCmdSetGlobalFloat, id, 5.0f);
    CommandBufferEventLists* lists = new CommandBufferEventLists(3);
    lists->Add(1, buffer, 2);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    EXPECT_EQ(lists->GetTotalCount(), 1u);
    CommandBufferEventLists copy(*lists);
    delete lists;
    EXPECT_EQ(buffer->GetRefCount(), 1);
    ASSERT_EQ(copy.GetList(1).size(), 1u);
    EXPECT_NE(copy.GetList(1)[0], buffer);
    EXPECT_EQ(copy.GetList(1)[0]->stream, buffer->stream);

    PassStateContext& context = *GetPassStateContextPtr();
    context.properties.SetFloat(FastPropertyName("_EventValue"), 0.0f);
    copy.ExecuteEvent(1, 1, context, nullptr);
    EXPECT_EQ(GlobalFloat("_EventValue"), 0.0f);
    copy.ExecuteEvent(1, 2, context, nullptr);
    EXPECT_EQ(GlobalFloat("_EventValue"), 5.0f);
    copy.ClearEvent(1);
    EXPECT_EQ(copy.GetTotalCount(), 0u);
}
