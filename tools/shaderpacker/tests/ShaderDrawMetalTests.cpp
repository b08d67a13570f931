// vivov: own unit
// A packed shader with a Metal shading-language variant, drawn through a material on the Metal
// device over the recording stand-in: the recorded pipeline, buffer bindings, constant-buffer
// contents and draw; a pipeline that fails to build.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/tests/MetalTestDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/TextureReference.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace
{
struct Registries
{
    Registries()
    {
        InitializePropertyNameRegistry();
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
    }
    ~Registries()
    {
        CleanupShaderKitModule();
        ShaderTagRegistry::Cleanup();
        CleanupPropertyNameRegistry();
    }
};

struct MetalDraw
{
    Registries registries;
    MetalTestDevice t;
    GfxDeviceMetal& d;

    explicit MetalDraw(mtl::DeviceConfiguration config = mtl::DeviceConfiguration()) : t(std::move(config), 64, 64), d(*t.device) {}

    Shader* Load(const char* description)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        std::string name, error;
        EXPECT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_SHADER_SOURCES) + "/" + description, image, name, error)) << error;
        Object* o = ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(o);
        Shader* shader = static_cast<Shader*>(o);
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        return shader;
    }

    // A quad: position float3, colour 4 x 8-bit, uv float2 (24 bytes a vertex), 16-bit indices.
    struct Quad
    {
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
    };
    Quad MakeQuad()
    {
        Quad q;
        struct Vertex
        {
            float position[3];
            uint8_t color[4];
            float uv[2];
        };
        const Vertex vertices[4] = {{{0, 0, 0}, {255, 255, 255, 255}, {0, 0}}, {{0, 1, 0}, {255, 255, 255, 255}, {0, 1}},
                                    {{1, 1, 0}, {255, 255, 255, 255}, {1, 1}}, {{1, 0, 0}, {255, 255, 255, 255}, {1, 0}}};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        GfxBufferDesc vd;
        vd.size = sizeof vertices;
        vd.target = kGfxBufferTargetVertex;
        q.vertices = d.CreateBuffer(vd);
        d.UpdateBuffer(q.vertices, vertices, 0);
        GfxBufferDesc id;
        id.size = sizeof indices;
        id.target = kGfxBufferTargetIndex;
        id.stride = 2;
        q.indices = d.CreateBuffer(id);
        d.UpdateBuffer(q.indices, indices, 0);
        VertexChannelsInfo channels;
        channels.channels[0] = {0, 0, 0, 3};
        channels.channels[3] = {0, 12, 2, 4};
        channels.channels[4] = {0, 16, 0, 2};
        q.declaration = d.CreateVertexDeclaration(channels);
        return q;
    }

    void Draw(const Quad& q)
    {
        VertexStreamSource stream;
        stream.buffer = q.vertices;
        stream.stride = 24;
        DrawBuffersRange range;
        range.indexCount = 6;
        d.DrawBuffers(q.indices, 2, &stream, 1, &range, 1, q.declaration);
    }
};

bool TestTextureInfo(int32_t instanceID, TextureBindingInfo& info)
{
    if (instanceID < 900)
        return false;
    info.textureID = instanceID - 900;
    info.width = info.height = 2;
    info.texelWidth = info.texelHeight = 0.5f;
    return true;
}

// The first record of op (with its last argument equal to slot, when given).
size_t IndexOf(const std::vector<mtl::Command>& commands, const std::string& op, int slot = -1)
{
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].op == op && (slot < 0 || (!commands[i].args.empty() && commands[i].args.back() == slot)))
            return i;
    return commands.size();
}
} // namespace

TEST(MetalShaderDraw, SpritePassRecordsPipelineBuffersConstantsAndDraw)
{
    MetalDraw m;
    GfxDeviceMetal& d = m.d;
    Shader* shader = m.Load("Sprites-Default.json");
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    const TextureID texture = d.CreateTextureID();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    d.UploadTexture2D(texture, 2, texels, sizeof texels, 2, 2, kFormatR8G8B8A8_UNorm, 1, 0);
    SetTextureBindingInfoFunc(&TestTextureInfo);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetTexture(FastPropertyName("_MainTex").index, 900 + static_cast<int32_t>(texture));
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 0.5f, 0.25f, 1));

    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetIdentity();
    projection.SetOrtho(-1, 1, -1, 1, -1, 1);
    d.SetProjectionMatrix(projection);
    d.SetViewMatrix(view);
    d.SetWorldMatrix(world);
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    d.Clear(kGfxClearAll, grey, 1.0f, 0);
    ASSERT_NE(-1, material->SetPass(0, *GetPassStateContextPtr(), 0));
    auto* vertex = dynamic_cast<GpuProgramMetal*>(d.Cmd().programs[kShaderVertex]);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->entryName, "vert");

    MetalDraw::Quad quad = m.MakeQuad();
    m.Draw(quad);

    const std::vector<mtl::Command>& commands = d.Cmd().commandBuffer->commands;
    const size_t pipelineAt = IndexOf(commands, "setRenderPipelineState");
    ASSERT_LT(pipelineAt, commands.size());
    const auto* pipeline = static_cast<const mtl::RenderPipelineState*>(commands[pipelineAt].objects[0].Get());
    const mtl::RenderPipelineDescriptor& desc = pipeline->descriptor;
    // Streams start after the vertex program's constant buffer (slot 0).
    EXPECT_EQ(desc.vertexDescriptor.attributes[0].format, 30u);
    EXPECT_EQ(desc.vertexDescriptor.attributes[0].bufferIndex, 1u);
    EXPECT_EQ(desc.vertexDescriptor.attributes[1].format, 9u);
    EXPECT_EQ(desc.vertexDescriptor.attributes[1].offset, 12u);
    EXPECT_EQ(desc.vertexDescriptor.attributes[2].format, 29u);
    EXPECT_EQ(desc.vertexDescriptor.attributes[2].offset, 16u);
    EXPECT_EQ(desc.vertexDescriptor.layouts[1].stride, 24u);
    EXPECT_TRUE(desc.colorAttachments[0].blendingEnabled);
    EXPECT_EQ(desc.colorAttachments[0].sourceRGBBlendFactor, 1u);
    EXPECT_EQ(desc.colorAttachments[0].destinationRGBBlendFactor, 5u);
    EXPECT_EQ(desc.colorAttachments[0].pixelFormat, static_cast<uint32_t>(mtl::PixelFormatBGRA8Unorm));

    // The vertex program's constants (slot 0, bound with the built-in values before the pipeline
    // is chosen): object-to-world at 0, view-projection at 64.
    const size_t constantsAt = IndexOf(commands, "setVertexBuffer", 0);
    ASSERT_LT(constantsAt, commands.size());
    auto* constants = static_cast<mtl::Buffer*>(commands[constantsAt].objects[0].Get());
    const size_t offset = static_cast<size_t>(commands[constantsAt].args[0]);
    EXPECT_EQ(0, std::memcmp(constants->Bytes().data() + offset, world.GetPtr(), 64));
    EXPECT_EQ(0, std::memcmp(constants->Bytes().data() + offset + 64, d.GetBuiltinParamValues().matrices[kShaderMatViewProj].GetPtr(), 64));
    // The stream follows at slot 1; the material's texture is bound to the fragment stage.
    const size_t streamAt = IndexOf(commands, "setVertexBuffer", 1);
    ASSERT_LT(streamAt, commands.size());
    EXPECT_GT(streamAt, pipelineAt);
    EXPECT_EQ(commands[streamAt].objects[0].Get(), static_cast<BufferMetal*>(quad.vertices)->storage.buffer.Get());
    EXPECT_EQ(d.BoundTexture(2, 0), GetMetalTextureEntry(texture)->texture.Get());
    // The fragment constants hold the material colour.
    const size_t fragmentAt = IndexOf(commands, "setFragmentBuffer", 0);
    ASSERT_LT(fragmentAt, commands.size());
    float color[4];
    std::memcpy(color, static_cast<mtl::Buffer*>(commands[fragmentAt].objects[0].Get())->Bytes().data() + static_cast<size_t>(commands[fragmentAt].args[0]), 16);
    EXPECT_EQ(color[1], 0.5f);

    const size_t drawAt = IndexOf(commands, "drawIndexedPrimitives");
    ASSERT_LT(drawAt, commands.size());
    EXPECT_GT(drawAt, streamAt);
    EXPECT_EQ(commands[drawAt].args, (std::vector<double>{3, 6, 0, 0, 1}));
    EXPECT_EQ(d.GetFrameStatsForWriting().DrawCalls(), 1u);

    d.DeleteBuffer(quad.vertices);
    d.DeleteBuffer(quad.indices);
    SetTextureBindingInfoFunc(nullptr);
    DeleteObject(material);
    DeleteObject(shader);
    d.DeleteTexture(texture);
}

TEST(MetalShaderDraw, FailedPipelinePrintsOnceAndStaysNil)
{
    mtl::DeviceConfiguration config;
    config.failingPipelines = {"vert"};
    MetalDraw m(config);
    GfxDeviceMetal& d = m.d;
    Shader* shader = m.Load("Sprites-Default.json");
    Material* material = Material::CreateMaterial(shader, 0);
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    d.Clear(kGfxClearAll, grey, 1.0f, 0);
    ASSERT_NE(-1, material->SetPass(0, *GetPassStateContextPtr(), 0));
    MetalDraw::Quad quad = m.MakeQuad();
    m.Draw(quad);
    m.Draw(quad);
    EXPECT_EQ(m.t.Printed("Metal: Error creating pipeline state"), 1u);
    EXPECT_TRUE(m.t.Commands("drawIndexedPrimitives").empty());
    auto* vertex = dynamic_cast<GpuProgramMetal*>(d.Cmd().programs[kShaderVertex]);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->PipelineCount(), 1u);
    d.DeleteBuffer(quad.vertices);
    d.DeleteBuffer(quad.indices);
    DeleteObject(material);
    DeleteObject(shader);
}

TEST(MetalShaderDraw, EveryAuthoredShaderHasMetalVariantsThatCompile)
{
    MetalDraw m;
    const char* const descriptions[] = {"Internal-ErrorShader.json", "Internal-Clear.json", "BlitCopy.json", "Sprites-Default.json",
                                        "Sprites-Mask.json",         "UI-Default.json",      "GUI-Text.json"};
    for (const char* description : descriptions)
    {
        Shader* shader = m.Load(description);
        ASSERT_NE(nullptr, shader->GetRuntimeShader()) << description;
        int variants = 0;
        for (SubShader* sub : shader->GetRuntimeShader()->subShaders)
            for (Pass* pass : sub->passes)
                for (Program* program : pass->state.programs)
                    for (size_t i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                    {
                        SubProgram* variant = program->GetSubProgram(i);
                        variant->EnsureGpuProgram();
                        auto* metal = dynamic_cast<GpuProgramMetal*>(variant->gpuProgram);
                        ASSERT_NE(nullptr, metal) << description;
                        EXPECT_FALSE(metal->failed) << description;
                        ++variants;
                    }
        EXPECT_GT(variants, 0) << description;
        DeleteObject(shader);
    }
    EXPECT_EQ(m.t.Printed("Compilation failed"), 0u);
}
