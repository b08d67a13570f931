#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
struct BuiltinNamesFixture : ::testing::Test
{
    void SetUp() override { InitializeBuiltinShaderParamNames(); }
    void TearDown() override { CleanupBuiltinShaderParamNames(); }
};

TEST_F(BuiltinNamesFixture, MainLegacyAndArrayNamesResolveWithTheirCounts)
{
    struct Row { const char* name; int category; int index; int count; };
    // category 0 vector, 1 matrix, 2 texture, 3 per-draw matrix
    const Row rows[] = {
        {"vivov_LightColor", 0, 0, 8}, {"vivov_LightColor0", 0, 0, 8}, {"glstate_light0_diffuse", 0, 0, 8},
        {"vivov_LightColor1", 0, 1, 1}, {"glstate_light3_spotDirection", 0, 19, 1},
        {"vivov_CameraWorldClipPlanes", 0, 90, 6}, {"_ProjectionParams", 0, 38, 1},
        {"vivov_HalfStereoSeparation", 0, 120, 1},
        {"_World2Shadow", 1, 6, 4}, {"_World2Shadow0", 1, 6, 4}, {"vivov_World2Shadow", 1, 6, 4},
        {"vivov_World2Shadow0", 1, 6, 4}, {"vivov_WorldToShadow", 1, 6, 4}, {"vivov_WorldToShadow0", 1, 6, 4},
        {"vivov_WorldToShadow1", 1, 7, 1}, {"vivov_MatrixV", 1, 1, 1}, {"_LightMatrix0", 1, 15, 1},
        {"black", 2, 1, 0}, {"vivov_ProbeVolumeSH", 2, 24, 0},
        {"_Object2World", 3, 0, 0}, {"_World2Object", 3, 1, 0}, {"vivov_MatrixVP", 3, 5, 0},
    };
    for (const Row& r : rows)
    {
        int index = -1;
        bool found = r.category == 0 ? FindBuiltinVectorParam(r.name, &index)
                   : r.category == 1 ? FindBuiltinMatrixParam(r.name, &index)
                   : r.category == 2 ? FindBuiltinTextureParam(r.name, &index)
                                     : FindBuiltinInstanceMatrixParam(r.name, &index);
        ASSERT_TRUE(found) << r.name;
        EXPECT_EQ(r.index, index) << r.name;
        if (r.category == 0)
            EXPECT_EQ(r.count, GetBuiltinVectorParamArraySize(index)) << r.name;
        if (r.category == 1)
            EXPECT_EQ(r.count, GetBuiltinMatrixParamArraySize(index)) << r.name;
    }
    EXPECT_FALSE(FindBuiltinMatrixParam("_Object2World"));
    EXPECT_FALSE(FindBuiltinMatrixParam("vivov_matrixV"));
    EXPECT_FALSE(FindBuiltinVectorParam("vivov_LightColor8"));
}

TEST_F(BuiltinNamesFixture, NamesByIndexAndOutOfRange)
{
    EXPECT_STREQ("vivov_LightColor0", GetBuiltinVectorParamName(0));
    EXPECT_STREQ("vivov_HalfStereoSeparation", GetBuiltinVectorParamName(120));
    EXPECT_STREQ("vivov_MatrixPreviousMI", GetBuiltinMatrixParamName(20));
    EXPECT_STREQ("vivov_ProbeVolumeSH", GetBuiltinTextureParamName(24));
    EXPECT_STREQ("vivov_MatrixVP", GetBuiltinInstanceMatrixParamName(5));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(121));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixParamName(21));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureParamName(25));
    EXPECT_STREQ("<noninit>", GetBuiltinInstanceMatrixParamName(6));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(-1));
    // Every main name finds its own index.
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinVectorParam(GetBuiltinVectorParamName(i), &index));
        EXPECT_EQ(i, index);
    }
    InitializeBuiltinShaderParamNames(); // a second set-up changes nothing
    int index = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam("vivov_CameraInvProjection", &index));
    EXPECT_EQ(17, index);
}

TEST(BuiltinShaderParamValuesTest, FreshBlockHoldsLightPositionDefaults)
{
    BuiltinShaderParamValues values;
    EXPECT_EQ(1.0f, values.vectors[8 + 3].x);
    EXPECT_EQ(0.0f, values.vectors[8 + 3].y);
    EXPECT_EQ(0.0f, values.vectors[3].x);
}
} // namespace
