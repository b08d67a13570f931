// Renderer animation bindings through a fake animation module: the paths each binding accepts, the
// attributes they make, and the values they read and write on a fake renderer.
// vivov: own unit

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct FakeAnimation : IAnimation
{
    std::map<int, IAnimationBinding*> bindings;
    std::vector<const TypeRecord*> types;
    void RegisterBinding(const TypeRecord* type, int kind, IAnimationBinding* binding) override
    {
        bindings[kind] = binding;
        types.push_back(type);
    }
};

struct FakeRenderer
{
    std::vector<int32_t> materials = {11, 12, 13};
    ShaderPropertySheet* block = nullptr;
    int16_t sortingOrder = 0;
    bool receiveShadows = true;
    float width = 1.0f;
};
FakeRenderer* g_Renderer = nullptr;

struct BindingFixture : ::testing::Test
{
    FakeAnimation animation;
    FakeRenderer renderer;
    ShaderPropertySheet sheet{kMemShader};
    Object* target = reinterpret_cast<Object*>(&renderer);
    void SetUp() override
    {
        InitializePropertyNameRegistry();
        g_Renderer = &renderer;
        SetIAnimation(&animation);
        RendererAnimationAccess& a = GetRendererAnimationAccess();
        a.materialCount = [](Object*) { return static_cast<int>(g_Renderer->materials.size()); };
        a.getMaterial = [](Object*, int slot) { return g_Renderer->materials[static_cast<size_t>(slot)]; };
        a.setMaterial = [](Object*, int slot, int32_t id) { g_Renderer->materials[static_cast<size_t>(slot)] = id; };
        a.propertyBlock = [](Object*) { return g_Renderer->block; };
        a.propertyBlockForWriting = [](Object* o) {
            (void)o;
            return g_Renderer->block;
        };
        a.sortingOrder = [](Object*) { return g_Renderer->sortingOrder; };
        a.setSortingOrder = [](Object*, int16_t v) { g_Renderer->sortingOrder = v; };
        a.receiveShadows = [](Object*) { return g_Renderer->receiveShadows; };
        a.setReceiveShadows = [](Object*, bool v) { g_Renderer->receiveShadows = v; };
        a.widthMultiplier = [](Object*) { return g_Renderer->width; };
        a.setWidthMultiplier = [](Object*, float v) { g_Renderer->width = v; };
        InitializeRendererAnimationBindings();
        InitializeLineWidthBinding();
        InitializeTrailWidthBinding();
    }
    void TearDown() override
    {
        CleanupRendererAnimationBindings();
        CleanupLineWidthBinding();
        CleanupTrailWidthBinding();
        SetIAnimation(nullptr);
        GetRendererAnimationAccess() = RendererAnimationAccess();
        g_Renderer = nullptr;
    }
    IAnimationBinding& Binding(int kind) { return *animation.bindings.at(kind); }
    // Generates and binds a path; false when it does not bind.
    bool Bind(int kind, const char* path, bool pptr, BoundCurve& bound)
    {
        GenericBinding g;
        g.isPPtrCurve = pptr;
        if (!Binding(kind).GenerateBinding(core::string(path), pptr, g))
            return false;
        int32_t value = 0;
        if (Binding(kind).GetPropertyForBinding(g, value).IsNone())
            return false;
        bound.customBindingValue = value;
        bound.targetObject = target;
        return true;
    }
};

TEST_F(BindingFixture, RegistersItsKindsOnlyWithTheAnimationModule)
{
    for (int kind : {21, 22, 26, 29, 30})
        EXPECT_EQ(1u, animation.bindings.count(kind)) << kind;
    CleanupRendererAnimationBindings();
    CleanupLineWidthBinding();
    SetIAnimation(nullptr);
    InitializeRendererAnimationBindings();
    InitializeLineWidthBinding();
    EXPECT_EQ(nullptr, GetRendererAnimationBinding(21));
    EXPECT_EQ(nullptr, GetRendererAnimationBinding(29));
}

TEST_F(BindingFixture, MaterialSlotPaths)
{
    struct Case
    {
        const char* path;
        bool pptr;
        bool binds;
        int slot;
    };
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2}, {"m_Materials.Array.data[]", true, true, 0}, {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[2]", false, false, 0}, {"m_Materials.Array.data[2", true, false, 0}, {"", true, false, 0},
        {"m_Materials.Array.data[ +1]", true, true, 1},
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(c.binds, Bind(21, c.path, c.pptr, bound)) << c.path;
        if (c.binds)
            EXPECT_EQ(c.slot, bound.customBindingValue) << c.path;
    }
    BoundCurve bound;
    ASSERT_TRUE(Bind(21, "m_Materials.Array.data[1]", true, bound));
    Binding(21).SetPPtrValue(bound, 99);
    EXPECT_EQ(99, renderer.materials[1]);
    EXPECT_EQ(99, Binding(21).GetPPtrValue(bound));
    bound.customBindingValue = 5;
    Binding(21).SetPPtrValue(bound, 7);
    EXPECT_EQ(0, Binding(21).GetPPtrValue(bound));
}

TEST_F(BindingFixture, MaterialPropertyPathsAndValues)
{
    struct Case
    {
        const char* path;
        bool binds;
        int kind, component;
    };
    const Case cases[] = {
        {"material._Color.a", true, 1, 3},   {"material._MainTex_ST.z", true, 0, 2}, {"material._Glossiness", true, 2, 0},
        {"material._Color.rg", false, 0, 0}, {"material._Color.q", false, 0, 0},     {"materials._Color", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding g;
        EXPECT_EQ(c.binds, Binding(22).GenerateBinding(core::string(c.path), false, g)) << c.path;
        if (!c.binds)
            continue;
        EXPECT_EQ(c.kind, MaterialCurveAttribute::Kind(g.attribute)) << c.path;
        EXPECT_EQ(c.component, MaterialCurveAttribute::Component(g.attribute)) << c.path;
    }
    GenericBinding g;
    EXPECT_FALSE(Binding(22).GenerateBinding(core::string("material._Color.a"), true, g));

    // Written into the renderer's own block; read back from it.
    renderer.block = &sheet;
    BoundCurve alpha, glossiness;
    ASSERT_TRUE(Bind(22, "material._Color.a", false, alpha));
    ASSERT_TRUE(Bind(22, "material._Glossiness", false, glossiness));
    Binding(22).SetFloatValue(alpha, 0.5f);
    Binding(22).SetFloatValue(glossiness, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, Binding(22).GetFloatValue(alpha));
    EXPECT_FLOAT_EQ(0.25f, Binding(22).GetFloatValue(glossiness));
    EXPECT_TRUE(sheet.HasProperty(FastPropertyName("_Glossiness")));
}

TEST_F(BindingFixture, RendererFieldsRoundTheSortingOrderAndThresholdShadows)
{
    BoundCurve order, shadows;
    ASSERT_TRUE(Bind(26, "m_SortingOrder", false, order));
    ASSERT_TRUE(Bind(26, "m_ReceiveShadows", false, shadows));
    EXPECT_FALSE(Bind(26, "m_SortingOrder", true, order));
    EXPECT_FALSE(Bind(26, "m_CastShadows", false, order));
    ASSERT_TRUE(Bind(26, "m_SortingOrder", false, order));
    struct Case
    {
        float value;
        int16_t expected;
    };
    for (const Case& c : {Case{2.5f, 3}, Case{-2.5f, -2}, Case{7.0f, 7}})
    {
        Binding(26).SetFloatValue(order, c.value);
        EXPECT_EQ(c.expected, renderer.sortingOrder) << c.value;
        EXPECT_FLOAT_EQ(static_cast<float>(c.expected), Binding(26).GetFloatValue(order));
    }
    Binding(26).SetFloatValue(shadows, 0.0005f);
    EXPECT_FALSE(renderer.receiveShadows);
    Binding(26).SetFloatValue(shadows, 0.5f);
    EXPECT_TRUE(renderer.receiveShadows);
    EXPECT_FLOAT_EQ(1.0f, Binding(26).GetFloatValue(shadows));

    // Line and trail width multipliers go through their own tables.
    for (int kind : {29, 30})
    {
        BoundCurve width;
        ASSERT_TRUE(Bind(kind, "m_Parameters.widthMultiplier", false, width));
        EXPECT_FALSE(Bind(kind, "m_Parameters.width", false, width));
        ASSERT_TRUE(Bind(kind, "m_Parameters.widthMultiplier", false, width));
        Binding(kind).SetFloatValue(width, 3.0f + kind);
        EXPECT_FLOAT_EQ(3.0f + kind, renderer.width);
    }
}
} // namespace
