// Draw commands of the executor: a renderer's node is drawn once per applied pass, and an invalid
// pass index is reported once without drawing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/Shader.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace
{
const char* const kTwoPassShader = R"({ "name": "Test/TwoPasses",
  "properties": [ { "name": "_MainTex", "type": "texture", "default": "white", "dimension": 2 } ],
  "subShaders": [ { "passes": [
    { "name": "FIRST", "program": "unlit-textured.glsl", "metalProgram": "unlit-textured.metal" },
    { "name": "SECOND", "program": "unlit-textured.glsl", "metalProgram": "unlit-textured.metal" } ] } ] })";

struct DrawCall
{
    int node, subMesh;
};
std::vector<DrawCall> g_Draws;

void RecordDraw(const RenderNodeQueue&, int nodeIndex, int, int subMesh)
{
    g_Draws.push_back({nodeIndex, subMesh});
}

// The renderer of the fixture: one node with the recording draw callback.
int AddRecordingNode(int32_t, RenderNodeQueue& queue)
{
    std::vector<RenderNode>& storage = queue.GetNodeStorage();
    const int index = static_cast<int>(queue.GetSize());
    storage.resize(static_cast<size_t>(index) + 1);
    storage.back().localToWorld.SetIdentity();
    storage.back().drawCallback = &RecordDraw;
    queue.AddExtraCount(1);
    return index;
}

class CommandBufferDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        shaderpacker::PackedShader packed;
        std::string error;
        ASSERT_TRUE(shaderpacker::ReadShaderDescription(kTwoPassShader, VIVOV_SHADER_SOURCES, packed, error)) << error;
        ASSERT_TRUE(shaderpacker::WriteShaderObject("Test/TwoPasses", packed.form, packed.platforms, image, error)) << error;
        shader = static_cast<Shader*>(ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(shader);
        ASSERT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        material = Material::CreateMaterial(shader, 0);
        saved = GetCommandBufferServices();
        GetCommandBufferServices().addRendererNode = &AddRecordingNode;
        g_Draws.clear();
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        GetCommandBufferServices() = saved;
        if (material != nullptr)
            DeleteObject(material);
        if (shader != nullptr)
            DeleteObject(shader);
    }
    // A buffer with one renderer entry (the material's own object stands in for the renderer: the
    // fixture's node maker ignores what it is).
    RenderingCommandBuffer* MakeBuffer(int16_t pass)
    {
        RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
        buffer->name = "Draws";
        buffer->materialTable.push_back(material->GetInstanceID());
        buffer->drawTable.push_back(CommandBufferDrawEntry{shader->GetInstanceID(), 0, 0, 0});
        const int32_t code = kCmdDrawRenderer, materialIndex = 0, drawIndex = 0;
        const int16_t subMesh = 1;
        auto append = [&](const void* p, size_t n) { buffer->stream.insert(buffer->stream.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
        append(&code, 4);
        append(&materialIndex, 4);
        append(&subMesh, 2);
        append(&pass, 2);
        append(&drawIndex, 4);
        return buffer;
    }
    Shader* shader = nullptr;
    Material* material = nullptr;
    CommandBufferServices saved;
};
} // namespace

TEST_F(CommandBufferDrawTest, EveryPassDrawsTheRendererOnceAndABadPassDrawsNothing)
{
    const struct
    {
        int16_t pass;
        size_t draws;
        const char* error;
    } cases[] = {{-1, 2, nullptr}, {1, 1, nullptr}, {2, 0, "RenderingCommandBuffer: invalid pass index 2 in DrawRenderer"}};
    for (const auto& c : cases)
    {
        g_Draws.clear();
        RenderingCommandBuffer* buffer = MakeBuffer(c.pass);
        RenderNodeQueue queue;
        buffer->Execute(*GetPassStateContextPtr(), &queue, false, nullptr, RenderingCommandBuffer::kDefaultQueue, nullptr);
        buffer->Release();
        EXPECT_EQ(g_Draws.size(), c.draws) << c.pass;
        for (const DrawCall& d : g_Draws)
            EXPECT_EQ(d.subMesh, 1);
        if (c.error != nullptr)
        {
            EXPECT_EQ(TestLog::Count(c.error), 1u);
        }
    }
}
