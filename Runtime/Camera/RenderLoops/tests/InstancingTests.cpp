// GPU instancing on the CPU side: the capability flags per renderer, the layouts built from
// instancing constant buffers, the values the fill jobs write, the runs and batches of the
// instanced draw and the device calls it makes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderLoops/InstancedDraw.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Camera/RenderLoops/InstancingLayout.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/support/TestStartup.h"

namespace
{
int32_t ID(const char* name)
{
    return FastPropertyName(name).index;
}

// Sets the capability state as a device of the renderer with these limits would.
void SetCaps(uint32_t renderer, int maxConstantBuffer, int maxInstancesPerDraw, bool instancing = true)
{
    GraphicsCaps caps;
    caps.shaderCaps = instancing ? kShaderCapsInstancing : 0;
    caps.maxConstantBufferSize = maxConstantBuffer;
    caps.gles.maxInstancesPerDraw = maxInstancesPerDraw;
    InitInstancingCapsFor(renderer, caps);
}

GpuProgramParameters::StructMember Member(const char* name, int offset, int type, int rows, int columns)
{
    GpuProgramParameters::StructMember m;
    m.nameID = ID(name);
    m.index = offset;
    m.type = type;
    m.rows = static_cast<uint8_t>(rows);
    m.columns = static_cast<uint8_t>(columns);
    return m;
}

GpuProgramParameters::ConstantBufferParameter InstancingBuffer(int arraySize, int structSize, std::vector<GpuProgramParameters::StructMember> members,
                                                               const char* name = "VivovInstancing_Props")
{
    GpuProgramParameters::ConstantBufferParameter cb;
    cb.nameID = ID(name);
    cb.kind = 1;
    cb.size = arraySize * structSize;
    GpuProgramParameters::StructParameter st;
    st.nameID = ID("vivov_Props");
    st.structSize = structSize;
    st.arraySize = arraySize;
    st.members = std::move(members);
    cb.structs.push_back(st);
    return cb;
}

struct InstancingTest : ::testing::Test
{
    void SetUp() override
    {
        if (!PropertyNameRegistryExists())
            InitializePropertyNameRegistry();
        if (GetJobQueue() == nullptr)
            CreateJobQueue("Job", "Worker", 1);
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        SetCaps(kGfxRendererNull, 0, -1, false);
    }
};

TEST_F(InstancingTest, CapabilityFlagsPerRenderer)
{
    struct Case
    {
        const char* name;
        uint32_t renderer;
        bool instancing;
        int maxConstantBuffer;
        int maxPerDraw;
        uint32_t flags;
        uint32_t maxSize;
        uint32_t maxInstances;
    };
    const Case cases[] = {
        {"Metal caps the buffer size", kGfxRendererMetal, true, 100000, -1, 1 | 2 | 8, 65536, 0xFFFFFFFFu},
        {"ES 3 on an Adreno GPU", kGfxRendererOpenGLES3x, true, 16384, 128, 1 | 2 | 4, 16384, 128},
        {"desktop GL sizes at run time", kGfxRendererOpenGLCore, true, 65536, -1, 1 | 2 | 4, 65536, 0xFFFFFFFFu},
        {"ES 2 instances without buffers", kGfxRendererOpenGLES20, true, 16384, -1, 1, 16384, 0xFFFFFFFFu},
        {"no instancing bit", kGfxRendererOpenGLES20, false, 16384, -1, 0, 0, 0xFFFFFFFFu},
        {"no constant buffers", kGfxRendererOpenGLES3x, true, 0, -1, 1, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SetCaps(c.renderer, c.maxConstantBuffer, c.maxPerDraw, c.instancing);
        const InstancingCapsState& s = GetInstancingCaps();
        EXPECT_EQ(c.flags, s.flags) << c.name;
        if (c.flags != 0)
            EXPECT_EQ(c.maxSize, s.maxConstantBufferSize) << c.name;
        EXPECT_EQ(c.maxInstances, s.maxInstancesPerDraw) << c.name;
    }
    ShaderKeywordSet keywords;
    SetInstancingKeywords(keywords, 2);
    EXPECT_EQ(uint64_t(1) << 26, keywords.words[0]);
    SetInstancingKeywords(keywords, 1);
    EXPECT_EQ(uint64_t(1) << 25, keywords.words[0]);
    SetInstancingKeywords(keywords, 0);
    EXPECT_EQ(0u, keywords.words[0]);
}

TEST_F(InstancingTest, LayoutOfARunTimeSizedBuffer)
{
    SetCaps(kGfxRendererOpenGLES3x, 16384, -1);
    GpuProgramParameters vertex, fragment;
    vertex.constantBuffers.push_back(InstancingBuffer(2, 80, {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4),
                                                              Member("_Color", 64, kShaderParamFloat, 1, 4)}));
    // The same buffer seen from the fragment program adds nothing; its ordinary value is noted.
    fragment.constantBuffers.push_back(vertex.constantBuffers[0]);
    GpuProgramParameters::ValueParameter ordinary;
    ordinary.nameID = ID("_Cutoff");
    fragment.values.push_back(ordinary);
    const GpuProgramParameters* stages[6] = {&vertex, &fragment, nullptr, nullptr, nullptr, nullptr};
    InstancingLayout layout;
    layout.BuildForStages(stages);

    EXPECT_TRUE(layout.runtimeSized);
    EXPECT_EQ(204u, layout.maxInstances); // (16384 - 64) / 80
    ASSERT_EQ(2u, layout.entries.size());
    EXPECT_EQ(ID("vivov_ObjectToWorldArray"), layout.entries[0].id);
    EXPECT_EQ(kInstancedObjectToWorld, layout.entries[0].builtin);
    EXPECT_EQ(16, layout.entries[0].components);
    EXPECT_EQ(kInstancedMatrix, layout.entries[0].Shape());
    EXPECT_EQ(64, layout.entries[1].offset);
    EXPECT_EQ(80, layout.entries[1].stride);
    EXPECT_EQ(1u << kInstancedObjectToWorld, layout.builtinMask);
    ASSERT_EQ(1u, layout.lastEntries.size());
    EXPECT_EQ(1u, layout.lastEntries[0]); // the colour ends highest
    EXPECT_EQ((uint64_t(160) << 32) | static_cast<uint32_t>(ID("VivovInstancing_Props")), layout.cbKeys[0]);
    ASSERT_NE(layout.kinds.end(), layout.kinds.Find(ID("_Color")));
    EXPECT_EQ(kInstancedKindVector, layout.kinds.Find(ID("_Color"))->second);
    EXPECT_EQ(kInstancedKindOrdinary, layout.kinds.Find(ID("_Cutoff"))->second);
    EXPECT_TRUE(TestLog::Messages().empty());

    // A fixed array of 128 is not run-time sized: the declared size is the limit.
    GpuProgramParameters fixed;
    fixed.constantBuffers.push_back(InstancingBuffer(128, 64, {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4)}));
    const GpuProgramParameters* fixedStages[6] = {&fixed};
    layout.BuildForStages(fixedStages);
    EXPECT_FALSE(layout.runtimeSized);
    EXPECT_EQ(128u, layout.maxInstances);
}

TEST_F(InstancingTest, LayoutEntriesGroupsAndWarnings)
{
    SetCaps(kGfxRendererMetal, 65536, -1);
    struct Case
    {
        const char* name;
        std::vector<GpuProgramParameters::StructMember> members;
        uint32_t groupMask;
        std::vector<uint8_t> builtins;
    };
    const Case cases[] = {
        {"object matrices back to back form a group",
         {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4), Member("vivov_WorldToObjectArray", 64, kShaderParamFloat, 4, 4)},
         1u << kInstancedObjectToWorld,
         {kInstancedObjectToWorld, kInstancedWorldToObject}},
        {"a gap breaks the group",
         {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4), Member("vivov_WorldToObjectArray", 80, kShaderParamFloat, 4, 4)},
         0,
         {kInstancedObjectToWorld, kInstancedWorldToObject}},
        {"the LOD fade array is stored under the fade's name",
         {Member("vivov_LODFadeArray", 0, kShaderParamFloat, 1, 2), Member("_Flag", 8, kShaderParamBool, 1, 1)},
         0,
         {kInstancedLODFade}},
        {"first-order probes in order",
         {Member("vivov_SHArArray", 0, kShaderParamHalf, 1, 4), Member("vivov_SHAgArray", 8, kShaderParamHalf, 1, 4),
          Member("vivov_SHAbArray", 16, kShaderParamHalf, 1, 4)},
         1u << kInstancedSHAr,
         {kInstancedSHAr, kInstancedSHAg, kInstancedSHAb}},
    };
    for (const Case& c : cases)
    {
        GpuProgramParameters p;
        p.constantBuffers.push_back(InstancingBuffer(64, 160, c.members));
        const GpuProgramParameters* stages[6] = {&p};
        InstancingLayout layout;
        layout.BuildForStages(stages);
        EXPECT_EQ(c.groupMask, layout.groupMask) << c.name;
        std::vector<uint8_t> builtins;
        for (const InstancedProperty& e : layout.entries)
            builtins.push_back(e.builtin);
        EXPECT_EQ(c.builtins, builtins) << c.name;
    }
    {
        GpuProgramParameters p;
        p.constantBuffers.push_back(InstancingBuffer(64, 160, {Member("vivov_LODFadeArray", 0, kShaderParamFloat, 1, 2)}));
        const GpuProgramParameters* stages[6] = {&p};
        InstancingLayout layout;
        layout.BuildForStages(stages);
        EXPECT_EQ(ID("vivov_LODFade"), layout.entries[0].id);
    }

    // A buffer with a loose member is ignored as a whole; a structure that is no array is skipped.
    GpuProgramParameters bad;
    bad.constantBuffers.push_back(InstancingBuffer(64, 64, {Member("_A", 0, kShaderParamFloat, 1, 4)}, "VivovInstancing_Loose"));
    bad.constantBuffers[0].members.push_back(GpuProgramParameters::ValueParameter());
    bad.constantBuffers.push_back(InstancingBuffer(0, 16, {Member("_B", 0, kShaderParamFloat, 1, 4)}, "VivovInstancing_Flat"));
    GpuProgramParameters::StructParameter second;
    second.nameID = ID("vivov_Other");
    second.arraySize = 32;
    second.structSize = 16;
    second.index = 0;
    second.members.push_back(Member("_C", 0, kShaderParamFloat, 1, 4));
    bad.constantBuffers[1].structs.push_back(second);
    const GpuProgramParameters* stages[6] = {&bad};
    InstancingLayout layout;
    layout.BuildForStages(stages);
    EXPECT_EQ((std::vector<std::string>{"Instancing: CB 'VivovInstancing_Loose' has non-struct arrays. Ignoring.",
                                        "Instancing: Ignore non-array property 'vivov_Props' declared in CB 'VivovInstancing_Flat'."}),
              TestLog::Messages());
    ASSERT_EQ(1u, layout.entries.size());
    EXPECT_EQ(ID("_C"), layout.entries[0].id);
    EXPECT_EQ(32u, layout.maxInstances);

    GpuProgramParameters none;
    const GpuProgramParameters* empty[6] = {&none};
    layout.BuildForStages(empty);
    EXPECT_FALSE(layout.IsUsable());
}

TEST_F(InstancingTest, PropertyBlocksThatCanJoinAnInstancedDraw)
{
    SetCaps(kGfxRendererMetal, 65536, -1);
    GpuProgramParameters p;
    p.constantBuffers.push_back(InstancingBuffer(64, 32, {Member("_Color", 0, kShaderParamFloat, 1, 4), Member("_Speed", 16, kShaderParamFloat, 1, 1)}));
    GpuProgramParameters::ValueParameter ordinary;
    ordinary.nameID = ID("_Cutoff");
    p.values.push_back(ordinary);
    const GpuProgramParameters* stages[6] = {&p};
    InstancingLayout layout;
    layout.BuildForStages(stages);

    struct Case
    {
        const char* name;
        void (*fill)(ShaderPropertySheet&);
        bool compatible;
    };
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"per-instance colour and speed",
         [](ShaderPropertySheet& s) {
             const float c[4] = {1, 0, 0, 1};
             s.SetVector(FastPropertyName("_Color"), c);
             s.SetFloat(FastPropertyName("_Speed"), 2);
         },
         true},
        {"unknown float", [](ShaderPropertySheet& s) { s.SetFloat(FastPropertyName("_Unknown"), 1); }, true},
        {"ordinary float", [](ShaderPropertySheet& s) { s.SetFloat(FastPropertyName("_Cutoff"), 0.5f); }, false},
        {"colour given as a float", [](ShaderPropertySheet& s) { s.SetFloat(FastPropertyName("_Color"), 0.5f); }, false},
        {"a texture", [](ShaderPropertySheet& s) { s.SetTextureByID(FastPropertyName("_MainTex"), 3, 2, 0); }, false},
        {"an array", [](ShaderPropertySheet& s) { const float v[2] = {1, 2}; s.SetArray(FastPropertyName("_Speed"), kShaderPropFloat, v, 2); }, false},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        c.fill(sheet);
        EXPECT_EQ(c.compatible, layout.IsPropertySheetCompatible(sheet)) << c.name;
    }
}

// ---- fills ----

InstancedProperty Entry(int32_t id, uint8_t builtin, uint8_t base, uint8_t shape, uint8_t components, uint16_t offset, uint16_t stride)
{
    InstancedProperty e;
    e.id = id;
    e.builtin = builtin;
    e.type = static_cast<uint8_t>(base | (shape << 4));
    e.components = components;
    e.offset = offset;
    e.stride = stride;
    return e;
}

struct NodeFill
{
    std::vector<RenderNode> nodes;
    InstanceNodeSource source;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(4096, 0xCD);

    explicit NodeFill(size_t count) : nodes(count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            InstanceUnit u = {};
            u.words[0] = static_cast<uint32_t>(i);
            source.units.push_back(u);
        }
        source.nodes = nodes.data();
    }
    void Fill(const std::vector<InstancedProperty>& entries, uint32_t groupMask, const ShaderPropertySheet* material)
    {
        uint8_t* buffers[1] = {buffer.data()};
        FillInstancedConstantBuffers(entries.data(), entries.size(), groupMask, buffers, 0, static_cast<uint32_t>(nodes.size()), material, source);
    }
    template<typename T>
    T At(size_t offset) const
    {
        T v;
        std::memcpy(&v, buffer.data() + offset, sizeof(T));
        return v;
    }
};

TEST_F(InstancingTest, NodeFillConvertsAndComputesBuiltins)
{
    NodeFill f(2);
    f.nodes[0].lodFade = -0.5f;
    f.nodes[1].lodFade = 1.0f;
    f.nodes[0].localToWorld.SetTranslate(Vector3f(1, 2, 3));
    f.nodes[1].localToWorld.SetScale(Vector3f(2, 2, 2));
    f.nodes[0].renderingLayerMask = 0x80000001u;
    ShaderPropertySheet material(kMemTempAlloc);
    material.SetFloat(FastPropertyName("_Big"), 65520.0f);
    material.SetFloat(FastPropertyName("_Third"), 1.0f / 3.0f);
    material.SetFloat(FastPropertyName("_Count"), -2.7f);
    const uint16_t stride = 256;
    const std::vector<InstancedProperty> entries = {
        Entry(ID("vivov_RenderingLayer"), kInstancedRenderingLayer, kInstancedFloat, kInstancedScalar, 1, 0, stride),
        Entry(ID("vivov_LODFade"), kInstancedLODFade, kInstancedFloat, kInstancedVector, 2, 4, stride),
        Entry(ID("_Big"), kInstancedNotBuiltin, kInstancedHalf, kInstancedScalar, 1, 12, stride),
        Entry(ID("_Third"), kInstancedNotBuiltin, kInstancedHalf, kInstancedScalar, 1, 14, stride),
        Entry(ID("_Count"), kInstancedNotBuiltin, kInstancedInt, kInstancedScalar, 1, 16, stride),
        Entry(ID("_Missing"), kInstancedNotBuiltin, kInstancedFloat, kInstancedVector, 4, 20, stride),
        Entry(ID("vivov_ObjectToWorldArray"), kInstancedObjectToWorld, kInstancedFloat, kInstancedMatrix, 16, 64, stride),
        Entry(ID("vivov_WorldToObjectArray"), kInstancedWorldToObject, kInstancedFloat, kInstancedMatrix, 16, 128, stride),
    };
    f.Fill(entries, 1u << kInstancedObjectToWorld, &material);

    EXPECT_EQ(0x80000001u, f.At<uint32_t>(0));
    EXPECT_EQ(0.5f, f.At<float>(4));
    EXPECT_EQ(0.5f, f.At<float>(8));
    EXPECT_EQ(1.0f, f.At<float>(stride + 4));
    EXPECT_EQ(0.9375f, f.At<float>(stride + 8));
    EXPECT_EQ(0x7C00, f.At<uint16_t>(12));  // 65520 rounds to infinity
    EXPECT_EQ(0x3555, f.At<uint16_t>(14));  // the nearest half of 1/3
    EXPECT_EQ(-2, f.At<int32_t>(16));
    EXPECT_EQ(0.0f, f.At<float>(20));
    // The group writes the matrix and its inverse.
    EXPECT_EQ(3.0f, f.At<float>(64 + 14 * 4));
    EXPECT_EQ(-3.0f, f.At<float>(128 + 14 * 4));
    EXPECT_EQ(2.0f, f.At<float>(stride + 64));
    EXPECT_EQ(0.5f, f.At<float>(stride + 128));
    EXPECT_TRUE(TestLog::Messages().empty());
}

TEST_F(InstancingTest, NodeFillUserPropertiesFollowTheBlocks)
{
    NodeFill f(4);
    ShaderPropertySheet block(kMemTempAlloc);
    const float red[4] = {1, 0, 0, 1};
    block.SetVector(FastPropertyName("_Color"), red);
    // Nodes 1 and 2 share a block; node 3 has none and reads the material.
    f.nodes[1].customProperties = &block;
    f.nodes[1].customPropertiesHash = 7;
    f.nodes[2].customProperties = &block;
    f.nodes[2].customPropertiesHash = 7;
    ShaderPropertySheet material(kMemTempAlloc);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    material.SetVector(FastPropertyName("_Color"), grey);
    f.Fill({Entry(ID("_Color"), kInstancedNotBuiltin, kInstancedFloat, kInstancedVector, 4, 0, 16)}, 0, &material);
    const float expected[4] = {0.5f, 1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], f.At<float>(static_cast<size_t>(i) * 16)) << i;
}

TEST_F(InstancingTest, NodeFillMessages)
{
    NodeFill f(1);
    f.Fill({Entry(ID("_Rotation"), kInstancedNotBuiltin, kInstancedFloat, kInstancedMatrix, 9, 0, 64),
            Entry(ID("vivov_LightmapST"), kInstancedLightmapST, kInstancedHalf, kInstancedVector, 4, 64, 64),
            Entry(ID("vivov_SpriteRendererColorArray"), kInstancedSpriteColor, kInstancedFloat, kInstancedVector, 4, 80, 64)},
           0, nullptr);
    EXPECT_EQ((std::vector<std::string>{
                  "Instancing: Ignore property '_Rotation' because the data type is not supported. Values are undefined.",
                  "Instancing: Unhandled property 'vivov_LightmapST'. Values are undefined.",
                  "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."}),
              TestLog::Messages());
    EXPECT_EQ(0xCDu, f.buffer[80]);
}

TEST_F(InstancingTest, ArrayFillShorterArraysFallBackToTheMaterial)
{
    ShaderPropertySheet* arrays = VIVOV_NEW(ShaderPropertySheet, kMemTempAlloc, kMemTempAlloc);
    std::vector<float> matrices(16 * 10, 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        matrices[static_cast<size_t>(i) * 16 + 0] = matrices[static_cast<size_t>(i) * 16 + 5] = matrices[static_cast<size_t>(i) * 16 + 10] = 1;
        matrices[static_cast<size_t>(i) * 16 + 15] = 1;
        matrices[static_cast<size_t>(i) * 16 + 12] = static_cast<float>(i);
    }
    arrays->SetArray(FastPropertyName("vivov_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 10);
    const float colors[16] = {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 1, 3, 3, 3, 1};
    arrays->SetArray(FastPropertyName("_Color"), kShaderPropVector, colors, 4);
    InstanceArraySource source;
    source.Init(arrays, nullptr, nullptr, nullptr, 0);
    arrays->Release();
    ShaderPropertySheet material(kMemTempAlloc);
    const float white[4] = {9, 9, 9, 9};
    material.SetVector(FastPropertyName("_Color"), white);

    const std::vector<InstancedProperty> entries = {
        Entry(ID("vivov_ObjectToWorldArray"), kInstancedObjectToWorld, kInstancedFloat, kInstancedMatrix, 16, 0, 96),
        Entry(ID("_Color"), kInstancedNotBuiltin, kInstancedFloat, kInstancedVector, 4, 64, 96),
        Entry(ID("vivov_ProbesOcclusion"), kInstancedProbesOcclusion, kInstancedFloat, kInstancedVector, 4, 80, 96),
    };
    std::vector<uint8_t> buffer(96 * 10, 0xCD);
    uint8_t* buffers[1] = {buffer.data()};
    // Instances 2 to 9 of the draw, written from position 0.
    FillInstancedConstantBuffersFromArrays(entries.data(), entries.size(), 0, buffers, 2, 8, &material, source);
    auto at = [&buffer](size_t offset) {
        float v;
        std::memcpy(&v, buffer.data() + offset, 4);
        return v;
    };
    EXPECT_EQ(2.0f, at(12 * 4));         // instance 2's translation
    EXPECT_EQ(9.0f, at(7 * 96 + 12 * 4)); // instance 9
    EXPECT_EQ(2.0f, at(64));              // colour element 2
    EXPECT_EQ(3.0f, at(96 + 64));         // element 3
    EXPECT_EQ(9.0f, at(2 * 96 + 64));     // instance 4 is past the colour array: the material's value
    EXPECT_EQ(1.0f, at(80));              // occlusion defaults to ones
    EXPECT_TRUE(TestLog::Messages().empty());
}

// ---- runs, batches and device calls ----

struct RecordingInstancingDevice : GfxDevice
{
    RecordingInstancingDevice() : GfxDevice(kMemGfxDevice) {}
    void UpdateConstantBufferBindings(const uint64_t*, const uint64_t* newKeys, int count, int length) override
    {
        calls.push_back((count > 0 ? "bind " + std::to_string(newKeys[0] >> 32) + " " : std::string()) + "length " + std::to_string(length));
    }
    void AllocateConstantBufferData(void** blocks, const uint32_t* sizes, int count) override
    {
        calls.push_back("allocate " + std::to_string(sizes[0]));
        GfxDevice::AllocateConstantBufferData(blocks, sizes, count);
    }
    void SubmitConstantBufferData(JobFence* fence, void** blocks, const uint64_t* keys, const uint32_t* sizes, int count) override
    {
        calls.push_back("submit");
        GfxDevice::SubmitConstantBufferData(fence, blocks, keys, sizes, count);
    }
    void SetShaderProperties(const ShaderPropertySheet& properties) override
    {
        const int i = properties.FindIndex(FastPropertyName("vivov_BaseInstanceID"), kShaderPropFloat);
        lastBase = i >= 0 ? properties.GetFloatAt(i) : -1.0f;
    }
    void DrawBuffers(GfxBuffer*, uint32_t, const VertexStreamSource*, int, const DrawBuffersRange* draws, int, VertexDeclaration*) override
    {
        calls.push_back("draw " + std::to_string(draws[0].instanceCount) + " at " + std::to_string(draws[0].baseInstance) + " base " +
                        std::to_string(lastBase));
    }
    std::vector<std::string> calls;
    float lastBase = -1.0f;
};

int g_Prepares = 0;
bool PrepareTestInstance(const RenderNodeQueue&, const RenderNode&, int, int subMesh, InstancedDrawBuffers&, DrawBuffersRange& subDraw, int&)
{
    ++g_Prepares;
    subDraw.indexCount = 6;
    subDraw.firstIndexByte = static_cast<uint32_t>(subMesh) * 12;
    return true;
}

std::vector<InstanceUnit> MakeUnits(RenderNodeQueue& queue, const std::vector<uint32_t>& subMeshes)
{
    queue.GetNodeStorage().resize(subMeshes.size());
    std::vector<InstanceUnit> units(subMeshes.size());
    for (size_t i = 0; i < subMeshes.size(); ++i)
    {
        queue.GetNode(i).meshKey = 1;
        units[i].words[0] = static_cast<uint32_t>(i);
        units[i].words[1] = subMeshes[i];
    }
    queue.SetPreparedCount(static_cast<int>(subMeshes.size()));
    return units;
}

TEST_F(InstancingTest, RunsSplitAtBatchesAndSubMeshes)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> subMeshes;
        uint32_t batch;
        std::vector<std::vector<uint32_t> > runs; // first, count, offset, set-up
    };
    const Case cases[] = {
        {"300 of one mesh in batches of 128", std::vector<uint32_t>(300, 0), 128, {{0, 128, 0, 1}, {128, 128, 0, 0}, {256, 44, 0, 0}}},
        {"pairs of two sub-meshes share one batch", {0, 0, 1, 1, 0, 0, 1, 1, 0, 0}, 500,
         {{0, 2, 0, 1}, {2, 2, 2, 1}, {4, 2, 4, 1}, {6, 2, 6, 1}, {8, 2, 8, 1}}},
        {"a single instance", {3}, 16, {{0, 1, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        RenderNodeQueue queue;
        const std::vector<InstanceUnit> units = MakeUnits(queue, c.subMeshes);
        dynamic_array<InstancedRun> runs(kMemTempAlloc);
        ComputeInstancedRuns(queue, units.data(), 1, static_cast<uint32_t>(units.size()), c.batch, runs);
        std::vector<std::vector<uint32_t> > got;
        for (const InstancedRun& r : runs)
            got.push_back({r.first, r.count, r.offset, r.setup ? 1u : 0u});
        EXPECT_EQ(c.runs, got) << c.name;
    }
}

TEST_F(InstancingTest, BufferSizesOfARunTimeSizedBatch)
{
    struct Case
    {
        const char* name;
        uint32_t renderer;
        std::string bind;
    };
    const Case cases[] = {
        {"OpenGL ES rounds the buffer to 2048 bytes", kGfxRendererOpenGLES3x, "bind 6144 length 64"},
        {"Metal uses the exact size", kGfxRendererMetal, "bind 3200 length 40"},
    };
    for (const Case& c : cases)
    {
        SetCaps(c.renderer, 16384, -1);
        GpuProgramParameters p;
        p.constantBuffers.push_back(InstancingBuffer(2, 80, {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4),
                                                             Member("_Color", 64, kShaderParamFloat, 1, 4)}));
        const GpuProgramParameters* stages[6] = {&p};
        InstancingLayout layout;
        layout.BuildForStages(stages);
        ASSERT_EQ(204u, layout.maxInstances) << c.name;
        RecordingInstancingDevice device;
        uint64_t previous[1] = {layout.cbKeys[0]}, keys[1] = {layout.cbKeys[0]};
        void* blocks[1] = {nullptr};
        uint32_t counts[1] = {0};
        AllocateInstancedConstantBuffers(device, layout, previous, keys, blocks, counts, 40);
        EXPECT_EQ(3200u, counts[0]) << c.name;
        EXPECT_EQ((std::vector<std::string>{c.bind, "allocate 3200"}), device.calls) << c.name;
        device.SubmitConstantBufferData(nullptr, blocks, keys, counts, 1);
    }
}

TEST_F(InstancingTest, DrawInstancedNodesUploadsOncePerBatch)
{
    SetCaps(kGfxRendererMetal, 65536, -1);
    GpuProgramParameters p;
    p.constantBuffers.push_back(InstancingBuffer(128, 64, {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4)}));
    const GpuProgramParameters* stages[6] = {&p};
    InstancingLayout layout;
    layout.BuildForStages(stages);
    ASSERT_EQ(128u, layout.maxInstances);
    RenderNodeQueue queue;
    const std::vector<InstanceUnit> units = MakeUnits(queue, std::vector<uint32_t>(300, 0));
    RecordingInstancingDevice device;
    g_Prepares = 0;
    DrawInstancedNodes(device, layout, queue, units.data(), static_cast<uint32_t>(units.size()), &PrepareTestInstance, 1);
    queue.CompleteFences();
    EXPECT_EQ((std::vector<std::string>{"allocate 8192", "submit", "draw 128 at 0 base 0.500000", "allocate 8192", "submit",
                                        "draw 128 at 0 base 0.500000", "allocate 2816", "submit", "draw 44 at 0 base 0.500000"}),
              device.calls);
    EXPECT_EQ(1, g_Prepares);
}
} // namespace

TEST_F(InstancingTest, WarmUpDrawsOncePerArrayLengthUpToTheLayoutMaximum)
{
    // Run-time sized arrays capped at 70 instances a draw: lengths 32, 64 and 70, then back to 0.
    SetCaps(kGfxRendererOpenGLES3x, 16384, 70);
    SubProgram vertex("warm-up", 4, {}, nullptr, ShaderKeywordSet());
    vertex.parameters->constantBuffers.push_back(InstancingBuffer(2, 64, {Member("vivov_ObjectToWorldArray", 0, kShaderParamFloat, 4, 4)}));
    SubProgram* applied[6] = {&vertex, nullptr, nullptr, nullptr, nullptr, nullptr};
    RecordingInstancingDevice device;
    ASSERT_TRUE(PrewarmInstancedShaderVariant(
        device, applied, [](void* user) { static_cast<RecordingInstancingDevice*>(user)->calls.push_back("triangle"); }, &device));
    // The buffers are sized for the maximum first, then filled once and submitted.
    const std::vector<std::string> expected = {"bind 6144 length 70", "allocate 4480", "submit",   "length 32", "triangle",
                                               "length 64",           "triangle",      "length 70", "triangle", "length 0"};
    EXPECT_EQ(device.calls, expected);

    // Nothing instanced in the programs: nothing is prepared and nothing drawn.
    SubProgram plain("plain", 4, {}, nullptr, ShaderKeywordSet());
    SubProgram* none[6] = {&plain, nullptr, nullptr, nullptr, nullptr, nullptr};
    device.calls.clear();
    EXPECT_FALSE(PrewarmInstancedShaderVariant(device, none, [](void*) {}, nullptr));
    EXPECT_TRUE(device.calls.empty());
}
