#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramSourceUtility.h"

TEST(GpuProgramSource, ExtractIfdefBlocksCases)
{
    struct Case
    {
        const char* source;
        const char* result;
        const char* remainder;
    };
    const Case cases[] = {
        {"A\n#ifdef VERTEX\nv\n#endif\nB\n", "\nv\n", "A\nB\n"},
        // A longer name that starts with the keyword is not a section.
        {"A\n#ifdef VERTEXES\nv\n#endif\nB\n", "", "A\n#ifdef VERTEXES\nv\n#endif\nB\n"},
        // Nested conditionals stay inside.
        {"#ifdef VERTEX\n#ifdef X\nx\n#endif\nv\n#endif\nS", "\n#ifdef X\nx\n#endif\nv\n", "S"},
        // Unterminated: nothing taken.
        {"A\n#ifdef VERTEX\nv\n", "", "A\n#ifdef VERTEX\nv\n"},
        // Two sections joined; the text between them kept once.
        {"#ifdef VERTEX\na\n#endif\nM\n#ifdef VERTEX\nb\n#endif\nE", "\na\n\nb\n", "M\nE"},
        {"no sections", "", "no sections"},
    };
    for (const Case& c : cases)
    {
        std::string remainder;
        EXPECT_EQ(c.result, ExtractIfdefBlocks("VERTEX", c.source, &remainder)) << c.source;
        EXPECT_EQ(c.remainder, remainder) << c.source;
    }
    EXPECT_EQ("\nv\n", ExtractIfdefBlocks("VERTEX", "#ifdef VERTEX\nv\n#endif\n", nullptr));
}

TEST(GpuProgramSource, StructAndArrayParameterNames)
{
    struct Case
    {
        const char* name;
        bool isStruct;
        const char* structName;
        const char* member;
        int index;
        const char* error;
    };
    const Case cases[] = {
        {"unity_InstanceArray.m", true, "unity_InstanceArray", "m", 0, ""},
        {"s[3].v", true, "s", "v", 3, ""},
        {"s[0].v", true, "s", "v", 0, ""},
        {"s[x].v", true, "", "", 0, "array index of struct parameter 's[x].v' cannot be recognized"},
        {"s[1].t[2].v", true, "", "", 0, "struct parameter 's[1].t[2].v' has nested arrays"},
        {"plain", false, "", "", 0, ""},
        {"arr[2]", false, "", "", 0, ""},
    };
    for (const Case& c : cases)
    {
        std::string s, m, e;
        int32_t index = -7;
        EXPECT_EQ(c.isStruct, ParseStructParameterName(c.name, s, m, index, e)) << c.name;
        EXPECT_EQ(c.error, e) << c.name;
        if (c.isStruct && e.empty())
        {
            EXPECT_EQ(c.structName, s);
            EXPECT_EQ(c.member, m);
            EXPECT_EQ(c.index, index);
        }
    }
    bool zero = false;
    EXPECT_TRUE(IsArrayParameterName("a[0]", 4, 1, &zero));
    EXPECT_TRUE(zero);
    EXPECT_FALSE(IsArrayParameterName("a", 1, 1, &zero));
    EXPECT_FALSE(zero);
    EXPECT_TRUE(IsArrayParameterName("a", 1, 2, nullptr));
    EXPECT_FALSE(IsArrayParameterName("[0]", 3, 1, &zero));
    EXPECT_FALSE(zero);
}

namespace
{
int32_t s_NextNameID = 100;
int32_t FakePropertyID(const char* name)
{
    int index = 0;
    if (FindBuiltinMatrixParam(name, &index))
        return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(index));
    return s_NextNameID++;
}
} // namespace

TEST(GpuProgramParametersTest, MakeReadyGroupsAndSizes)
{
    InitializeBuiltinShaderParamNames();
    GfxShaderPropertyServices saved = GetGfxShaderPropertyServices();
    GetGfxShaderPropertyServices().propertyToID = &FakePropertyID;

    GpuProgramParameters empty;
    empty.MakeReady();
    EXPECT_EQ(16, empty.valuesSize);
    EXPECT_EQ(0, empty.scalarCount + empty.vectorCount + empty.matrixCount);

    GpuProgramParameters p;
    PropertyNameSet names;
    p.AddMatrixParam("_M", 0, 0, kShaderParamFloat, 4, 4, -1, -1, 1, &names);
    p.AddVectorParam("_V", 1, 3, kShaderParamFloat, 4, -1, -1, &names);
    p.AddVectorParam("_F", 2, 0, kShaderParamFloat, 1, -1, -1, &names);
    // The object-to-world matrix lives only in its slot; the view-projection one in both.
    p.AddMatrixParam("vivov_ObjectToWorld", 7, 0, kShaderParamFloat, 4, 4, -1, -1, 1, &names);
    p.AddMatrixParam("vivov_MatrixVP", 8, 0, kShaderParamFloat, 4, 4, -1, -1, 3, &names);
    p.MakeReady();
    ASSERT_EQ(4u, p.values.size());
    EXPECT_EQ(1, p.values[0].columns);
    EXPECT_EQ(4, p.values[1].columns);
    EXPECT_EQ(0, p.values[1].flags & 1);
    EXPECT_EQ(1, p.scalarCount);
    EXPECT_EQ(1, p.vectorCount);
    EXPECT_EQ(2, p.matrixCount);
    EXPECT_EQ(7, p.builtinMatrices[0].index);
    EXPECT_EQ(8, p.builtinMatrices[5].index);
    EXPECT_EQ(1, p.builtinMatrices[5].vectorised);
    // 4 + (8 + 52 + 68 + 68 + 4) + 4 + 4
    EXPECT_EQ(4 + 200 + 4 + 4, p.valuesSize);
    // Tagged built-in ids are not noted as properties the program uses (the per-draw matrices
    // have ordinary ids).
    EXPECT_EQ(4u, names.size());
    EXPECT_EQ(0u, names.count(FakePropertyID("vivov_MatrixVP")));

    // A constant buffer of another kind adds 4 bytes; textures 16 each.
    GpuProgramParameters q;
    GpuProgramParameters::ConstantBufferParameter cb;
    cb.kind = 1;
    q.constantBuffers.push_back(cb);
    q.AddVectorParam("_InBuffer", 0, 0, kShaderParamFloat, 4, 0, -1, nullptr);
    q.AddTextureParam("_MainTex", 0, -1, false, 2, nullptr);
    q.MakeReady();
    EXPECT_EQ(1u, q.constantBuffers[0].members.size());
    EXPECT_EQ(4 + 16 + 4 + 4 + 4 + 4, q.valuesSize);
    GetGfxShaderPropertyServices() = saved;
    CleanupBuiltinShaderParamNames();
}

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
int s_Created = 0;
GpuProgram* CreateTestProgram(const std::string&, GpuProgramCreateInfo&)
{
    ++s_Created;
    return new GpuProgram();
}
std::vector<std::string>* s_ProgramLog = nullptr;
} // namespace

TEST(GpuProgramTypes, SkipAndCreateByRendererAndType)
{
    GfxDevice* device = InitializeNullGfxDeviceTestDouble();
    ASSERT_NE(nullptr, device);
    // No real device: nothing is skipped.
    EXPECT_FALSE(SkipGpuProgramType(13));
    device->SetRenderer(kGfxRendererOpenGLES3x);
    GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    g.supportedProgramTypes[0] = 4;
    g.supportedProgramTypeCount = 1;
    struct Case
    {
        int type;
        bool skipped;
    };
    const Case cases[] = {{4, false}, {5, true}, {8, true}, {13, true}, {23, true}, {1, true}, {0, false}, {26, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.skipped, SkipGpuProgramType(c.type)) << c.type;

    SetGLSLGpuProgramCreator(&CreateTestProgram);
    GpuProgramCreateInfo info;
    GpuProgram* program = CreateGpuProgramForType(4, "source", info);
    EXPECT_NE(nullptr, program);
    delete program;
    EXPECT_EQ(nullptr, CreateGpuProgramForType(5, "source", info));
    EXPECT_EQ(nullptr, CreateGpuProgramForType(23, "", info));
    EXPECT_EQ(1, s_Created);
    std::vector<std::string> log;
    s_ProgramLog = &log;
    SetLogEntryHook([](const LogEntryData& e) {
        if (s_ProgramLog != nullptr)
            s_ProgramLog->push_back(e.message);
    });
    EXPECT_EQ(nullptr, CreateGpuProgramForType(26, "source", info));
    EXPECT_EQ(nullptr, CreateGpuProgramForType(12, "source", info));
    SetLogEntryHook(nullptr);
    s_ProgramLog = nullptr;
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(0u, log[0].find("GpuProgram creation error: shader program type is unrecognised."));
    SetGLSLGpuProgramCreator(nullptr);
    GetGraphicsCaps() = GraphicsCaps();
    DestroyGfxDevice();
}
