// Tree wind: smoothed direction and strength, gusts, clocks and the shader block.

#include "Runtime/Math/TreeWind.h"

#include <algorithm>
#include <vector>
#include <cmath>

const char* const kTreeWindShaderVectorNames[kWindShaderVectorCount] = {
    "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
    "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",
    "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
};

namespace
{
struct CurveIndex
{
    int i;
    float f;
};

CurveIndex CurveIndexFor(float strength)
{
    const float x = 9.0f * strength;
    const int i = (int)x;
    return CurveIndex{ i, x - (float)i };
}

float Sample(const StrengthCurve& c, const CurveIndex& at)
{
    if (at.i > 8)
        return c.values[9];
    return c.values[at.i] * (1.0f - at.f) + c.values[at.i + 1] * at.f;
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float len = Magnitude(v);
    return len == 0.0f ? Vector3f::zero : v / len;
}

float ClampedWindowFraction(double time, double start, double end)
{
    return (float)std::clamp((time - start) / (end - start), 0.0, 1.0);
}
} // namespace

RandomState& GetTreeWindRandomState()
{
    static RandomState s_State = [] {
        RandomState r;
        r.InitState(0);
        return r;
    }();
    return s_State;
}

void TreeWind::SetWind(const Vector4f& wind)
{
    const TreeWindParameters& p = params;
    if (wind.x != targetDirection.x || wind.y != targetDirection.y || wind.z != targetDirection.z)
    {
        targetDirection = Vector3f(wind.x, wind.y, wind.z);
        const float e = 1.0f - (Dot(direction, targetDirection) + 1.0f) * 0.5f;
        directionChangeStart = lastTime;
        directionChangeEnd = lastTime + (double)(p.directionResponse * e + 0.5f * p.directionResponse * (1.0f - e));
        directionAtChangeStart = direction;
        halfwayDirection = NormalizeOrZero((direction + targetDirection) * 0.5f);
    }
    if (wind.w != targetStrength)
    {
        const float e = std::fabs(wind.w - strength);
        strengthChangeStart = lastTime;
        strengthChangeEnd = lastTime + (double)(p.strengthResponse * e + 0.5f * p.strengthResponse * (1.0f - e));
        strengthAtChangeStart = strength;
        targetStrength = wind.w;
    }
}

Vector3f TreeWind::ComputeBranchAnchor() const
{
    const Vector3f u = NormalizeOrZero(Vector3f(direction.x, direction.y + params.anchorOffsetY, direction.z));
    Vector3f out;
    for (int c = 0; c < 3; ++c)
        out[c] = params.anchorBase[c] + (u[c] * params.scale) * params.anchorDistance;
    return out;
}

void TreeWind::UpdateGust(double time, double dt)
{
    const TreeWindParameters& p = params;
    RandomState& rng = GetTreeWindRandomState();
    const bool allowed = time > gustEnd || (gustRiseEnd < time && time < gustHoldEnd);
    if (allowed && (double)RandomBetween(rng, 0.0f, (float)dt) < (double)p.gustChance * dt * (double)0.01f)
    {
        gustStart = time;
        gustStartValue = gust;
        gustTarget = RandomBetween(rng, p.gustStrengthA, p.gustStrengthB);
        if (gustTarget > 1.0 - strength)
            gustTarget = 1.0 - strength;
        const float e = std::fabs((float)gustTarget - strength);
        const float d = p.strengthResponse * e + 0.5f * p.strengthResponse * (1.0f - e);
        const float s = gustTarget > gust ? p.gustRiseScale : p.gustFallScale;
        gustRiseEnd = time + s * RandomBetween(rng, d, 2.0f * d);
        gustHoldEnd = gustRiseEnd + RandomBetween(rng, p.gustHoldA, p.gustHoldB);
        gustEnd = gustHoldEnd + p.gustFallScale * RandomBetween(rng, 2.0f * d, 3.0f * d);
    }

    if (time < gustRiseEnd)
    {
        const float u = (float)((time - gustStart) / (gustRiseEnd - gustStart));
        const float s = 1.0f / (1.0f + std::exp(6.0f - 12.0f * u));
        gust = (float)(gustStartValue * (1.0f - s) + gustTarget * s);
    }
    else if (time > gustHoldEnd && gustEnd > 0.0 && gustEnd > gustHoldEnd)
    {
        const float u = (float)((time - gustHoldEnd) / (gustEnd - gustHoldEnd));
        const float s = 0.5f * u + 0.5f / (1.0f + std::exp(6.0f - 12.0f * u));
        gust = (float)(gustTarget * (1.0f - s));
    }
    gust = gust < 1.0f ? (gust > 0.0f ? gust : 0.0f) : 1.0f;
}

void TreeWind::Advance(bool enabled, double time)
{
    const TreeWindParameters& p = params;
    const double dt = lastTime == -1.0 ? 0.0 : time - lastTime;
    lastTime = time;
    Vector4f* out = shaderVectors;

    if (!enabled)
    {
        out[kWindVector] = Vector4f(1, 0, 0, 0);
        out[kWindGlobal] = Vector4f(0, 0, 1, 1);
        out[kWindBranch] = Vector4f(0, 0, 0, 0);
        out[kWindBranchTwitch] = Vector4f(0, 0, 0, 0);
        out[kWindBranchWhip].x = out[kWindBranchWhip].y = 0.0f;
        out[kWindBranchAnchor].x = out[kWindBranchAnchor].y = out[kWindBranchAnchor].z = 0.0f;
        out[kWindBranchAdherences].x = out[kWindBranchAdherences].y = out[kWindBranchAdherences].z = 0.0f;
        out[kWindTurbulences].x = out[kWindTurbulences].y = 0.0f;
        out[kWindLeaf1Ripple].x = 0.0f; out[kWindLeaf1Ripple].y = 0.0f; out[kWindLeaf1Ripple].z = 1.0f;
        out[kWindLeaf1Tumble] = Vector4f(0, 0, 0, 0);
        out[kWindLeaf1Twitch].x = out[kWindLeaf1Twitch].y = out[kWindLeaf1Twitch].z = 0.0f;
        out[kWindLeaf2Ripple].x = 0.0f; out[kWindLeaf2Ripple].y = 0.0f; out[kWindLeaf2Ripple].z = 1.0f;
        out[kWindLeaf2Tumble] = Vector4f(0, 0, 0, 0);
        out[kWindLeaf2Twitch].x = out[kWindLeaf2Twitch].y = out[kWindLeaf2Twitch].z = 0.0f;
        out[kWindFrondRipple] = Vector4f(0, 0, 0, 1);
        return;
    }

    if (gustsEnabled)
        UpdateGust(time, dt);

    // Direction turns through the halfway direction.
    {
        const float t = directionChangeEnd == directionChangeStart
                            ? 1.0f
                            : ClampedWindowFraction(time, directionChangeStart, directionChangeEnd);
        const float g = 0.5f * t + 0.5f * t * t * (3.0f - 2.0f * t);
        Vector3f v;
        if (g < 0.5f)
        {
            const float h = 2.0f * g;
            v = directionAtChangeStart * (1.0f - h) + halfwayDirection * h;
        }
        else
        {
            const float h = (g - 0.5f) * 2.0f;
            v = halfwayDirection * (1.0f - h) + targetDirection * h;
        }
        direction = NormalizeOrZero(v);
    }

    // Strength. An empty window counts as finished, as for the direction.
    {
        const float t = strengthChangeEnd == strengthChangeStart
                            ? 1.0f
                            : ClampedWindowFraction(time, strengthChangeStart, strengthChangeEnd);
        const float w = t * t * (3.0f - 2.0f * t);
        strength = strengthAtChangeStart * (1.0f - w) + targetStrength * w;
    }

    const float B = std::max(std::min(strength + gust, 1.0f), 0.0f);
    travel[0] = (float)((double)travel[0] + dt * (double)(p.travelSpeed * (direction.x * B)));
    travel[1] = (float)((double)travel[1] + dt * (double)(p.travelSpeed * (direction.y * B)));

    const CurveIndex at = CurveIndexFor(B);
    for (int k = 0; k < 10; ++k)
    {
        clockStep[k] = (float)(dt * (double)Sample(p.clockRate[k], at));
        clock[k] += clockStep[k];
    }

    auto twitchRate = [&](float twitchY, int clockIndex) {
        const float r = Sample(p.clockRate[clockIndex], at);
        return r < 1.1920929e-7f ? 0.0f : (1.0f / r) * twitchY * 10.0f;
    };

    out[kWindVector] = Vector4f(direction.x, direction.y, direction.z, B);
    out[kWindGlobal] = Vector4f(clock[0], Sample(p.globalYCurve, at), p.globalZDivisor == 0.0f ? 1.0f : 1.0f / p.globalZDivisor, p.globalW);
    out[kWindBranch] = Vector4f(clock[1], Sample(p.branchYCurve, at), clock[2], Sample(p.branchWCurve, at));
    out[kWindBranchTwitch] = Vector4f(p.branchTwitchX, p.branchTwitchY, p.branchTwitchZ, p.branchTwitchW);
    out[kWindBranchWhip].x = Sample(p.branchWhipXCurve, at);
    out[kWindBranchWhip].y = Sample(p.branchWhipYCurve, at);
    out[kWindBranchAdherences].x = Sample(p.branchAdherenceXCurve, at);
    out[kWindBranchAdherences].y = Sample(p.branchAdherenceYCurve, at) * (p.scaleAdherenceY ? p.scale : 1.0f);
    out[kWindBranchAdherences].z = Sample(p.branchAdherenceZCurve, at) * (p.scaleAdherenceZ ? p.scale : 1.0f);
    out[kWindTurbulences].x = p.turbulenceX;
    out[kWindTurbulences].y = p.turbulenceY;
    out[kWindLeaf1Ripple].x = clock[3];
    out[kWindLeaf1Ripple].y = Sample(p.leaf1RippleYCurve, at);
    out[kWindLeaf1Ripple].z = p.leaf1RippleZ;
    out[kWindLeaf1Tumble] = Vector4f(clock[4], Sample(p.leaf1TumbleYCurve, at), Sample(p.leaf1TumbleZCurve, at), Sample(p.leaf1TumbleWCurve, at));
    out[kWindLeaf1Twitch].x = Sample(p.leaf1TwitchXCurve, at);
    out[kWindLeaf1Twitch].y = twitchRate(p.leaf1TwitchY, 5);
    out[kWindLeaf1Twitch].z = clock[5];
    out[kWindLeaf2Ripple].x = clock[6];
    out[kWindLeaf2Ripple].y = Sample(p.leaf2RippleYCurve, at);
    out[kWindLeaf2Ripple].z = p.leaf2RippleZ;
    out[kWindLeaf2Tumble] = Vector4f(clock[7], Sample(p.leaf2TumbleYCurve, at), Sample(p.leaf2TumbleZCurve, at), Sample(p.leaf2TumbleWCurve, at));
    out[kWindLeaf2Twitch].x = Sample(p.leaf2TwitchXCurve, at);
    out[kWindLeaf2Twitch].y = twitchRate(p.leaf2TwitchY, 8);
    out[kWindLeaf2Twitch].z = clock[8];
    out[kWindFrondRipple] = Vector4f(clock[9], Sample(p.frondRippleYCurve, at), p.frondRippleZ, p.frondRippleW);

    const Vector3f anchor = ComputeBranchAnchor();
    const float len = Magnitude(anchor);
    out[kWindBranchAnchor] = len == 0.0f ? Vector4f(0, 0, 0, 0) : Vector4f(anchor.x / len, anchor.y / len, anchor.z / len, len);
}

namespace
{
struct RegisteredTreeWind
{
    TreeWind* wind;
    const void* owner;
    bool requested;
};
std::vector<RegisteredTreeWind>& RegisteredTreeWinds()
{
    static std::vector<RegisteredTreeWind> s_Trees;
    return s_Trees;
}
TreeWindSource g_TreeWindSource = nullptr;
} // namespace

void RegisterTreeWind(TreeWind* wind, const void* owner)
{
    if (wind == nullptr)
        return;
    for (RegisteredTreeWind& t : RegisteredTreeWinds())
        if (t.wind == wind)
        {
            t.owner = owner;
            return;
        }
    RegisteredTreeWinds().push_back(RegisteredTreeWind{wind, owner, false});
}

void UnregisterTreeWind(TreeWind* wind)
{
    std::vector<RegisteredTreeWind>& trees = RegisteredTreeWinds();
    trees.erase(std::remove_if(trees.begin(), trees.end(), [wind](const RegisteredTreeWind& t) { return t.wind == wind; }),
                trees.end());
}

void RequestTreeWindUpdate(TreeWind* wind)
{
    for (RegisteredTreeWind& t : RegisteredTreeWinds())
        if (t.wind == wind)
            t.requested = true;
}

size_t GetRegisteredTreeWindCount()
{
    return RegisteredTreeWinds().size();
}

void SetTreeWindSource(TreeWindSource source)
{
    g_TreeWindSource = source;
}

void UpdateTreeWinds(double time)
{
    for (RegisteredTreeWind& t : RegisteredTreeWinds())
    {
        if (!t.requested)
        {
            t.wind->SetTime(time);
            continue;
        }
        t.requested = false;
        const Vector3f wind = g_TreeWindSource != nullptr ? g_TreeWindSource(t.owner) : Vector3f(0.0f, 0.0f, 0.0f);
        const float length = std::sqrt(wind.x * wind.x + wind.y * wind.y + wind.z * wind.z);
        if (length > 0.000001f)
            t.wind->SetWind(Vector4f(wind.x / length, wind.y / length, wind.z / length, length));
        else
            t.wind->SetWind(Vector4f(t.wind->targetDirection.x, t.wind->targetDirection.y, t.wind->targetDirection.z, 0.0f));
        t.wind->Advance(true, time);
    }
}
