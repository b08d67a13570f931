// Tree wind: timing, smoothing windows, curve lookup, gusts and the shader block.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/TreeWind.h"

namespace
{
StrengthCurve Ramp(float scale)
{
    StrengthCurve c;
    for (int i = 0; i < 10; ++i)
        c.values[i] = scale * (float)i;
    return c;
}

TreeWind MakeWind()
{
    TreeWind w;
    w.params.strengthResponse = 2.0f;
    w.params.directionResponse = 4.0f;
    w.params.globalZDivisor = 4.0f;
    for (int k = 0; k < 10; ++k)
        w.params.clockRate[k] = Ramp(1.0f);
    w.params.globalYCurve = Ramp(10.0f);
    w.params.leaf1TwitchY = 0.5f;
    w.params.anchorBase = Vector3f(0, 1, 0);
    w.params.anchorDistance = 1.0f;
    return w;
}
} // namespace

TEST(TreeWind, FirstStepHasNoDuration)
{
    TreeWind w = MakeWind();
    w.gustsEnabled = true;
    w.params.gustChance = 100.0f;
    w.SetWind(Vector4f(1, 0, 0, 0.5f));
    w.Advance(true, 5.0);
    EXPECT_EQ(w.lastTime, 5.0);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(w.clock[k], 0.0f);
    EXPECT_EQ(w.travel[0], 0.0f);
    EXPECT_EQ(w.gustEnd, 0.0); // dt = 0: no gust can start
}

TEST(TreeWind, DisabledStepWritesRestValues)
{
    TreeWind w = MakeWind();
    w.SetWind(Vector4f(0, 0, 1, 1));
    w.Advance(true, 0.0);
    w.Advance(true, 1.0);
    const float anchorW = w.shaderVectors[kWindBranchAnchor].w;
    const Vector3f dir = w.direction;
    const float strength = w.strength;
    w.shaderVectors[kWindBranchWhip].z = 42.0f; // a component no step writes
    w.Advance(false, 3.0);
    EXPECT_EQ(w.lastTime, 3.0);
    EXPECT_EQ(w.direction, dir);
    EXPECT_EQ(w.strength, strength);
    EXPECT_EQ(w.shaderVectors[kWindVector], Vector4f(1, 0, 0, 0));
    EXPECT_EQ(w.shaderVectors[kWindGlobal], Vector4f(0, 0, 1, 1));
    EXPECT_EQ(w.shaderVectors[kWindFrondRipple], Vector4f(0, 0, 0, 1));
    EXPECT_EQ(w.shaderVectors[kWindLeaf1Ripple].z, 1.0f);
    EXPECT_EQ(w.shaderVectors[kWindBranchAnchor].w, anchorW);
    EXPECT_EQ(w.shaderVectors[kWindBranchAnchor].x, 0.0f);
    EXPECT_EQ(w.shaderVectors[kWindBranchWhip].z, 42.0f);
    EXPECT_STREQ(kTreeWindShaderVectorNames[kWindFrondRipple], "_ST_WindFrondRipple");
}

TEST(TreeWind, StrengthCurveLookup)
{
    struct Case
    {
        float strength;
        float globalY;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 90.0f }, { 8.5f / 9.0f, 85.0f }, { 0.5f, 45.0f } };
    for (const Case& c : cases)
    {
        TreeWind w = MakeWind();
        w.strength = c.strength;
        w.strengthAtChangeStart = c.strength;
        w.targetStrength = c.strength;
        w.Advance(true, 0.0);
        EXPECT_NEAR(w.shaderVectors[kWindGlobal].y, c.globalY, 1e-4f) << c.strength;
        EXPECT_EQ(w.shaderVectors[kWindGlobal].z, 0.25f);
    }
    TreeWind gusty = MakeWind();
    gusty.strength = gusty.strengthAtChangeStart = gusty.targetStrength = 0.7f;
    gusty.gust = 0.5f;
    gusty.Advance(true, 0.0);
    EXPECT_EQ(gusty.shaderVectors[kWindVector].w, 1.0f);
}

TEST(TreeWind, SmoothingWindows)
{
    TreeWind w = MakeWind();
    w.direction = Vector3f(1, 0, 0);
    w.targetDirection = Vector3f(1, 0, 0);
    w.Advance(true, 0.0);
    w.SetWind(Vector4f(0, 1, 0, 1.0f));
    // Quarter turn: e = 0.5, duration 0.75 · 4 = 3 s; strength change of 1 takes 2 s.
    EXPECT_DOUBLE_EQ(w.directionChangeEnd, 3.0);
    EXPECT_DOUBLE_EQ(w.strengthChangeEnd, 2.0);
    w.Advance(true, 1.5);
    EXPECT_TRUE(CompareApproximately(w.direction, w.halfwayDirection, 1e-6f));
    w.Advance(true, 1.0);
    EXPECT_NEAR(w.strength, 0.5f, 1e-6f);
    w.Advance(true, 10.0);
    EXPECT_EQ(w.direction, Vector3f(0, 1, 0));
    EXPECT_EQ(w.strength, 1.0f);

    // Same values again change nothing.
    const double end = w.directionChangeEnd;
    w.SetWind(Vector4f(0, 1, 0, 1.0f));
    EXPECT_EQ(w.directionChangeEnd, end);

    // Exact reversal: zero halfway vector, full response, zero direction at the middle.
    TreeWind r = MakeWind();
    r.direction = Vector3f(1, 0, 0);
    r.targetDirection = Vector3f(1, 0, 0);
    r.Advance(true, 0.0);
    r.SetWind(Vector4f(-1, 0, 0, 0));
    EXPECT_EQ(r.halfwayDirection, Vector3f::zero);
    EXPECT_DOUBLE_EQ(r.directionChangeEnd, 4.0);
    r.Advance(true, 1.0);
    EXPECT_EQ(r.direction, Vector3f(1, 0, 0));
    r.Advance(true, 2.0);
    EXPECT_EQ(r.direction, Vector3f::zero);
    EXPECT_EQ(r.shaderVectors[kWindVector].x, 0.0f);
    r.Advance(true, 3.0);
    EXPECT_EQ(r.direction, Vector3f(-1, 0, 0));

    // Zero responses: the new values apply at the next step.
    TreeWind z = MakeWind();
    z.params.directionResponse = 0.0f;
    z.params.strengthResponse = 0.0f;
    z.Advance(true, 0.0);
    z.SetWind(Vector4f(0, 0, 1, 0.6f));
    z.Advance(true, 0.1);
    EXPECT_EQ(z.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(z.strength, 0.6f);
}

TEST(TreeWind, ClocksTwitchAndAnchor)
{
    TreeWind w = MakeWind();
    w.strength = w.strengthAtChangeStart = w.targetStrength = 1.0f;
    w.Advance(true, 0.0);
    w.Advance(true, 0.5);
    EXPECT_EQ(w.clock[0], 4.5f); // rate 9 at full strength
    EXPECT_EQ(w.shaderVectors[kWindGlobal].x, 4.5f);
    EXPECT_NEAR(w.shaderVectors[kWindLeaf1Twitch].y, (1.0f / 9.0f) * 0.5f * 10.0f, 1e-6f);

    TreeWind still = MakeWind();
    still.Advance(true, 0.0);
    EXPECT_EQ(still.shaderVectors[kWindLeaf1Twitch].y, 0.0f); // rate 0 at strength 0
    TreeWind noDivisor = MakeWind();
    noDivisor.params.globalZDivisor = 0.0f;
    noDivisor.Advance(true, 0.0);
    EXPECT_EQ(noDivisor.shaderVectors[kWindGlobal].z, 1.0f);

    TreeWind zeroAnchor = MakeWind();
    zeroAnchor.params.anchorBase = Vector3f::zero;
    zeroAnchor.Advance(true, 0.0);
    EXPECT_EQ(zeroAnchor.shaderVectors[kWindBranchAnchor], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(still.shaderVectors[kWindBranchAnchor], Vector4f(0, 1, 0, 1));
}

TEST(TreeWind, Gusts)
{
    TreeWind w = MakeWind();
    w.gustsEnabled = true;
    w.params.gustChance = 0.0f;
    w.Advance(true, 0.0);
    for (int i = 1; i < 100; ++i)
        w.Advance(true, i * 0.1);
    EXPECT_EQ(w.gust, 0.0f);
    EXPECT_EQ(w.gustEnd, 0.0);

    TreeWind g = MakeWind();
    g.gustsEnabled = true;
    g.params.gustChance = 100.0f;
    g.params.gustStrengthA = 5.0f;
    g.params.gustStrengthB = 5.0f;
    g.params.gustRiseScale = 1.0f;
    g.params.gustFallScale = 1.0f;
    g.params.gustHoldA = g.params.gustHoldB = 1.0f;
    g.strength = g.strengthAtChangeStart = g.targetStrength = 0.25f;
    g.Advance(true, 0.0);
    g.Advance(true, 0.1);
    ASSERT_GT(g.gustEnd, 0.0);
    EXPECT_DOUBLE_EQ(g.gustTarget, 0.75); // lowered to 1 - strength
    EXPECT_EQ(g.gustStart, 0.1);
    EXPECT_NEAR(g.gust, 0.75f / (1.0f + std::exp(6.0f)), 1e-6f); // s = 1/(1 + e^6) at u = 0
    // Middle of the rise: the mean of start value and target.
    const double mid = (g.gustStart + g.gustRiseEnd) * 0.5;
    g.Advance(true, mid);
    EXPECT_NEAR(g.gust, 0.375f, 1e-5f);
    // Long after the end the clamp holds it at zero (no new gust: chance set to 0 now).
    g.params.gustChance = 0.0f;
    g.Advance(true, g.gustEnd + 100.0);
    EXPECT_EQ(g.gust, 0.0f);
}

namespace
{
Vector3f WindAtOwner(const void* owner)
{
    return *static_cast<const Vector3f*>(owner);
}
} // namespace

TEST(TreeWind, FrameUpdateDrivesRequestedTrees)
{
    // Same records driven directly, to compare with what the frame update does.
    TreeWind asked = MakeWind(), idle = MakeWind(), calm = MakeWind();
    TreeWind askedRef = MakeWind(), calmRef = MakeWind();
    const Vector3f blowing(0, 0, 3);
    const Vector3f still(0, 0, 0.0000005f);
    RegisterTreeWind(&asked, &blowing);
    RegisterTreeWind(&idle, &blowing);
    RegisterTreeWind(&calm, &still);
    EXPECT_EQ(GetRegisteredTreeWindCount(), 3u);

    // Without a wind source every requested tree feels no wind and keeps its own direction.
    calm.targetDirection = calmRef.targetDirection = Vector3f(1, 0, 0);
    RequestTreeWindUpdate(&calm);
    UpdateTreeWinds(1.0);
    calmRef.SetWind(Vector4f(1, 0, 0, 0));
    calmRef.Advance(true, 1.0);
    EXPECT_EQ(calm.targetStrength, calmRef.targetStrength);
    EXPECT_EQ(calm.lastTime, 1.0);

    SetTreeWindSource(&WindAtOwner);
    RequestTreeWindUpdate(&asked);
    RequestTreeWindUpdate(&calm);
    asked.lastTime = askedRef.lastTime = 1.0;
    UpdateTreeWinds(2.0);
    askedRef.SetWind(Vector4f(0, 0, 1, 3));
    askedRef.Advance(true, 2.0);
    EXPECT_EQ(asked.targetStrength, 3.0f);
    EXPECT_EQ(asked.targetDirection.z, 1.0f);
    EXPECT_EQ(asked.strength, askedRef.strength);
    EXPECT_EQ(asked.shaderVectors[0].y, askedRef.shaderVectors[0].y);
    // A wind of 0.000001 or less counts as none.
    EXPECT_EQ(calm.targetStrength, 0.0f);
    EXPECT_EQ(calm.targetDirection.x, 1.0f);
    // A tree nobody asked about only moves its clock: its next step covers one frame.
    EXPECT_EQ(idle.lastTime, 2.0);
    EXPECT_EQ(idle.targetStrength, 0.0f);

    // The request is used up by one update.
    UpdateTreeWinds(3.0);
    EXPECT_EQ(asked.lastTime, 3.0);
    EXPECT_EQ(asked.targetStrength, 3.0f);

    SetTreeWindSource(nullptr);
    UnregisterTreeWind(&asked);
    UnregisterTreeWind(&idle);
    UnregisterTreeWind(&calm);
    EXPECT_EQ(GetRegisteredTreeWindCount(), 0u);
}
