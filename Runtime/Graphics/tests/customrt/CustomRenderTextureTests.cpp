// The custom render texture manager against a recording drawing: once per frame, initialisation
// by material, texture or colour, cube face masks, realtime periods, volume zone ranges and the
// dependency order of updates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/CustomRenderTextureManager.h"

namespace
{
// Materials are only passed through here: any distinct address names one.
// Aligned like an object: references to them are bound on the way.
alignas(16) uint8_t g_MaterialTokens[2][16];
Material* const kMaterial = reinterpret_cast<Material*>(g_MaterialTokens[0]);
Material* const kInitMaterial = reinterpret_cast<Material*>(g_MaterialTokens[1]);
Texture* const kInitTexture = reinterpret_cast<Texture*>(g_MaterialTokens[1]);

struct Recording : CustomRenderTextureDrawing
{
    std::vector<std::string> calls;
    void SaveRenderTarget() override { calls.push_back("save"); }
    void RestoreRenderTarget() override { calls.push_back("restore"); }
    void Clear(const ColorRGBAf& c) override { calls.push_back("clear " + std::to_string(int(c.g * 10))); }
    void Blit(Material& m, int32_t pass) override { calls.push_back(std::string(&m == kInitMaterial ? "blit init " : "blit ") + std::to_string(pass)); }
    void BlitCopy(const ColorRGBAf&, Texture*) override { calls.push_back("copy"); }
    void SetViewport(int32_t, int32_t) override {}
    void SetVector(Material&, const char*, const Vector4f&) override {}
    void SetTexture(Material&, const char* name, int32_t id) override { calls.push_back(std::string(name) + "=" + std::to_string(id)); }
    void SetVectorArray(Material&, const char*, const std::vector<Vector4f>&) override {}
    void SetFloatArray(Material&, const char*, const std::vector<float>&) override {}
    void SetUpdateDepthState() override {}
    void DrawProcedural(Material&, int32_t pass, int32_t vertexCount) override
    {
        calls.push_back("draw " + std::to_string(pass) + " " + std::to_string(vertexCount));
    }
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

struct FakeTexture : CustomRenderTextureSource
{
    int32_t id = 1, dimension = 2, depth = 1;
    Material* initMaterial = nullptr;
    Texture* initTexture = nullptr;
    int32_t initMode = 0, updateMode = 2;
    float period = 0.0f, elapsed = 0.0f, lastTime = 0.0f;
    std::vector<float> zones;
    std::vector<CustomRenderTextureBatch> groups{{-1, 1, false}};
    uint32_t faceMask = 0x3F;
    bool doubleBuffered = false;
    int32_t updates = 0;
    std::vector<int32_t> dependencies;
    std::vector<std::string> targets;
    std::vector<std::string>* order = nullptr;

    int32_t GetInstanceID() const override { return id; }
    int32_t GetDimension() const override { return dimension; }
    int32_t GetWidth() const override { return 16; }
    int32_t GetHeight() const override { return 16; }
    int32_t GetVolumeDepth() const override { return depth; }
    Material* GetMaterial() const override { return kMaterial; }
    int32_t GetShaderPass() const override { return 0; }
    Material* GetInitializationMaterial() const override { return initMaterial; }
    ColorRGBAf GetInitializationColor() const override { return ColorRGBAf(0, 0.5f, 0, 1); }
    Texture* GetInitializationTexture() const override { return initTexture; }
    int32_t GetInitializationMode() const override { return initMode; }
    int32_t GetUpdateMode() const override { return updateMode; }
    float GetUpdatePeriod() const override { return period; }
    float GetElapsedSinceUpdate() const override { return elapsed; }
    void SetElapsedSinceUpdate(float s) override { elapsed = s; }
    int32_t GetUpdateZoneSpace() const override { return 1; }
    const std::vector<float>& GetUpdateZones() const override { return zones; }
    const std::vector<CustomRenderTextureBatch>& GetZoneGroups() const override { return groups; }
    void GetZoneGroupArrays(size_t, std::vector<Vector4f>& c, std::vector<Vector4f>& s, std::vector<float>& p) const override
    {
        c.assign(1, Vector4f());
        s.assign(1, Vector4f());
        p.assign(1, 0.0f);
    }
    uint32_t GetCubemapFaceMask() const override { return faceMask; }
    bool IsDoubleBuffered() const override { return doubleBuffered; }
    void IncrementUpdateCount() override
    {
        ++updates;
        if (order != nullptr)
            order->push_back(std::to_string(id));
    }
    void GetDependencies(std::vector<int32_t>& ids) const override { ids = dependencies; }
    void AdvanceTimer(float now, CustomRenderTextureManager& manager) override
    {
        elapsed += now - lastTime;
        lastTime = now;
        if (updateMode == 1)
            manager.AddToFrameUpdates(*this);
    }
    void PrepareForDraw() override {}
    void ReleaseTexture() override {}
    bool SetDrawTarget(int32_t face, int32_t slice, bool second) override
    {
        targets.push_back(std::to_string(face) + "/" + std::to_string(slice) + (second ? "b" : ""));
        return true;
    }
    int32_t GetTextureInstanceID() const override { return 77; }
};
} // namespace

TEST(CustomRenderTextureTests, StepsOncePerFrameUnlessForced)
{
    Recording drawing;
    CustomRenderTextureManager manager(&drawing);
    FakeTexture t;
    manager.Add(t);
    manager.Update(t, 1);
    manager.FrameStep(false, 5, 0.0f);
    manager.Update(t, 2);
    manager.FrameStep(false, 5, 0.0f);
    EXPECT_EQ(t.updates, 1);
    manager.FrameStep(true, 5, 0.0f);
    EXPECT_EQ(t.updates, 3); // both queued updates, then the list is empty
    EXPECT_EQ(drawing.Count("draw 0 6"), 3u);
    EXPECT_EQ(drawing.Count("restore"), 2u);
}

TEST(CustomRenderTextureTests, InitialisationByMaterialTextureOrColour)
{
    struct Case
    {
        Material* material;
        Texture* texture;
        bool doubleBuffered;
        const char* expected;
        size_t count;
    } cases[] = {
        {nullptr, nullptr, false, "clear 5", 1},
        {kInitMaterial, nullptr, false, "blit init 0", 1},
        {nullptr, kInitTexture, true, "copy", 2},
    };
    for (const Case& c : cases)
    {
        Recording drawing;
        CustomRenderTextureManager manager(&drawing);
        FakeTexture t;
        t.initMaterial = c.material;
        t.initTexture = c.texture;
        t.doubleBuffered = c.doubleBuffered;
        manager.Add(t);
        manager.Initialize(t);
        manager.Initialize(t); // listed once
        manager.FrameStep(false, 1, 0.0f);
        EXPECT_EQ(drawing.Count(c.expected), c.count) << c.expected;
    }
    // Realtime initialisation is never queued.
    Recording drawing;
    CustomRenderTextureManager manager(&drawing);
    FakeTexture realtime;
    realtime.initMode = 1;
    manager.Initialize(realtime);
    manager.FrameStep(false, 1, 0.0f);
    EXPECT_EQ(drawing.Count("clear"), 0u);
}

TEST(CustomRenderTextureTests, CubeFacesFollowTheMaskAndDoubleBuffersSeeThemselves)
{
    Recording drawing;
    CustomRenderTextureManager manager(&drawing);
    FakeTexture t;
    t.dimension = 4;
    t.faceMask = 0b000101;
    t.doubleBuffered = true;
    manager.Add(t);
    manager.Update(t, 1);
    manager.FrameStep(false, 1, 0.0f);
    EXPECT_EQ(t.targets, (std::vector<std::string>{"0/0", "2/0"}));
    EXPECT_EQ(drawing.Count("_SelfTextureCube=77"), 2u);
    EXPECT_EQ(drawing.Count("_SelfTexture2D=0"), 2u);
    EXPECT_EQ(t.updates, 1);
}

TEST(CustomRenderTextureTests, RealtimeTexturesWaitForTheirPeriod)
{
    Recording drawing;
    CustomRenderTextureManager manager(&drawing);
    FakeTexture t;
    t.updateMode = 1;
    t.period = 0.5f;
    manager.Add(t);
    const float times[] = {0.2f, 0.4f, 0.6f, 0.9f, 1.2f};
    const int expected[] = {0, 0, 1, 1, 2};
    for (int i = 0; i < 5; ++i)
    {
        manager.FrameStep(false, i + 1, times[i]);
        EXPECT_EQ(t.updates, expected[i]) << times[i];
    }
    manager.Update(t, 3); // explicit updates are for non-realtime textures
    manager.FrameStep(false, 9, 1.3f);
    EXPECT_EQ(t.updates, 2);
}

TEST(CustomRenderTextureTests, VolumeZonesLimitTheSlices)
{
    Recording drawing;
    CustomRenderTextureManager manager(&drawing);
    FakeTexture t;
    t.dimension = 3;
    t.depth = 8;
    // Pixel-space zones: z 2 size 2 runs from 1 to 3, z 5 size 1 from 4.5 (4) to 5.5 (5): slices 1 to 4.
    t.zones = {0, 0, 2, 1, 1, 2, 0, 0, 0, 0, 0, 5, 1, 1, 1, 0, 0, 0};
    manager.Add(t);
    manager.Update(t, 1);
    manager.FrameStep(false, 1, 0.0f);
    EXPECT_EQ(t.targets, (std::vector<std::string>{"-1/1", "-1/2", "-1/3", "-1/4"}));

    // A range that covers nothing only counts the update.
    t.targets.clear();
    t.zones = {0, 0, -5, 1, 1, 2, 0, 0, 0};
    manager.Update(t, 1);
    manager.FrameStep(false, 2, 0.0f);
    EXPECT_TRUE(t.targets.empty());
    EXPECT_EQ(t.updates, 2);
}

TEST(CustomRenderTextureTests, UpdatesFollowDependencies)
{
    Recording drawing;
    CustomRenderTextureManager manager(&drawing);
    std::vector<std::string> order;
    FakeTexture a, b, c;
    a.id = 1, b.id = 2, c.id = 3;
    a.dependencies = {2}; // reads b
    b.dependencies = {3}; // reads c
    for (FakeTexture* t : {&a, &b, &c})
    {
        t->order = &order;
        manager.Add(*t);
        manager.Update(*t, 1);
    }
    manager.FrameStep(false, 1, 0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"3", "2", "1"}));
    // A cycle keeps the listed order rather than looping.
    order.clear();
    c.dependencies = {1};
    for (FakeTexture* t : {&a, &b, &c})
        manager.Update(*t, 1);
    manager.FrameStep(false, 2, 0.0f);
    EXPECT_EQ(order.size(), 3u);
}
