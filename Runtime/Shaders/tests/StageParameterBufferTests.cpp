#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderParameterValues.h"

namespace
{
struct StageBufferFixture : ::testing::Test
{
    void SetUp() override
    {
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
    }
    void TearDown() override
    {
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
    }
    static GpuProgramParameters VectorTable(const char* name, int32_t arraySize)
    {
        GpuProgramParameters p;
        GpuProgramParameters::ValueParameter v;
        v.nameID = FastPropertyName(name).index;
        v.rows = 1;
        v.columns = 4;
        v.arraySize = arraySize;
        p.values.push_back(v);
        return p;
    }
};
} // namespace

// Bound stages get their own values, in stage order, from one buffer that may move while it grows;
// unbound stages get nothing.
TEST_F(StageBufferFixture, EveryBoundStageGetsItsValuesFromOneBuffer)
{
    ShaderPropertySheet material(kMemShader);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    material.SetVector(FastPropertyName("_Color"), color);
    const GpuProgramParameters vertexTable = VectorTable("_Color", 0);
    const GpuProgramParameters fragmentTable = VectorTable("_Other", 8);
    int programStorage[2] = {};
    GpuProgram* vertexProgram = reinterpret_cast<GpuProgram*>(&programStorage[0]);
    GpuProgram* fragmentProgram = reinterpret_cast<GpuProgram*>(&programStorage[1]);

    StageParameterBinding bindings[kShaderTypeCount];
    bindings[kShaderVertex] = {vertexProgram, &vertexTable};
    bindings[kShaderFragment] = {fragmentProgram, &fragmentTable};
    // A program without a table is no binding.
    bindings[kShaderGeometry] = {vertexProgram, nullptr};

    std::vector<uint8_t> buffer;
    buffer.shrink_to_fit();
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* tables[kShaderTypeCount];
    const uint8_t* values[kShaderTypeCount];
    uint32_t sizes[kShaderTypeCount];
    PrepareStageParameterBuffers(buffer, programs, tables, values, bindings, &material, nullptr, sizes);

    std::vector<uint8_t> expectedVertex, expectedFragment;
    WriteParameterValues(vertexTable, &material, nullptr, expectedVertex);
    WriteParameterValues(fragmentTable, &material, nullptr, expectedFragment);
    ASSERT_EQ(expectedVertex.size() + expectedFragment.size(), buffer.size());
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        SCOPED_TRACE(stage);
        const std::vector<uint8_t>* expected = stage == kShaderVertex ? &expectedVertex : stage == kShaderFragment ? &expectedFragment : nullptr;
        if (expected == nullptr)
        {
            EXPECT_EQ(nullptr, programs[stage]);
            EXPECT_EQ(nullptr, tables[stage]);
            EXPECT_EQ(nullptr, values[stage]);
            EXPECT_EQ(0u, sizes[stage]);
            continue;
        }
        EXPECT_EQ(bindings[stage].program, programs[stage]);
        EXPECT_EQ(bindings[stage].parameters, tables[stage]);
        ASSERT_EQ(expected->size(), sizes[stage]);
        ASSERT_GE(values[stage], buffer.data());
        ASSERT_LE(values[stage] + sizes[stage], buffer.data() + buffer.size());
        EXPECT_EQ(0, std::memcmp(expected->data(), values[stage], expected->size()));
    }
    EXPECT_EQ(buffer.data(), values[kShaderVertex]);
}
