#pragma once
// Per-tree wind simulation: smooths the wind's direction and strength, adds random gusts, runs
// ten phase clocks and samples strength tables into fifteen shader vectors. A TreeWind is a plain
// value; all records share one process-wide random state and are advanced from the main thread.

#include <cstddef>

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Values at strengths 0, 1/9, ..., 1.
struct StrengthCurve
{
    float values[10];
};

struct TreeWindParameters
{
    float strengthResponse = 0.0f;
    float directionResponse = 0.0f;
    float anchorOffsetY = 0.0f;
    float anchorDistance = 0.0f;
    StrengthCurve clockRate[10] = {};
    float globalZDivisor = 0.0f;
    float globalW = 0.0f;
    StrengthCurve globalYCurve = {};
    StrengthCurve branchAdherenceXCurve = {};
    StrengthCurve branchYCurve = {};
    StrengthCurve branchAdherenceYCurve = {};
    StrengthCurve branchWhipXCurve = {};
    float turbulenceX = 0.0f;
    float branchTwitchX = 0.0f, branchTwitchY = 0.0f;
    StrengthCurve branchWCurve = {};
    StrengthCurve branchAdherenceZCurve = {};
    StrengthCurve branchWhipYCurve = {};
    float turbulenceY = 0.0f;
    float branchTwitchZ = 0.0f, branchTwitchW = 0.0f;
    StrengthCurve leaf1RippleYCurve = {};
    StrengthCurve leaf1TumbleYCurve = {}, leaf1TumbleZCurve = {}, leaf1TumbleWCurve = {};
    StrengthCurve leaf1TwitchXCurve = {};
    float leaf1TwitchY = 0.0f;
    float leaf1RippleZ = 0.0f;
    StrengthCurve leaf2RippleYCurve = {};
    StrengthCurve leaf2TumbleYCurve = {}, leaf2TumbleZCurve = {}, leaf2TumbleWCurve = {};
    StrengthCurve leaf2TwitchXCurve = {};
    float leaf2TwitchY = 0.0f;
    float leaf2RippleZ = 0.0f;
    StrengthCurve frondRippleYCurve = {};
    float frondRippleZ = 0.0f, frondRippleW = 0.0f;
    float travelSpeed = 0.0f;
    float gustChance = 0.0f;        // percent per allowed step
    float gustStrengthA = 0.0f, gustStrengthB = 0.0f;
    float gustHoldA = 0.0f, gustHoldB = 0.0f;
    float gustRiseScale = 0.0f;
    float gustFallScale = 0.0f;
    Vector3f anchorBase;
    float scale = 1.0f;
    bool scaleAdherenceY = false;
    bool scaleAdherenceZ = false;
};

// Output slots, in order.
enum TreeWindShaderVector
{
    kWindVector = 0, kWindGlobal, kWindBranch, kWindBranchTwitch, kWindBranchWhip, kWindBranchAnchor,
    kWindBranchAdherences, kWindTurbulences, kWindLeaf1Ripple, kWindLeaf1Tumble, kWindLeaf1Twitch,
    kWindLeaf2Ripple, kWindLeaf2Tumble, kWindLeaf2Twitch, kWindFrondRipple, kWindShaderVectorCount
};
extern const char* const kTreeWindShaderVectorNames[kWindShaderVectorCount];

struct TreeWind
{
    TreeWindParameters params;

    float strength = 0.0f;
    Vector3f direction;
    double lastTime = -1.0;                 // -1: not advanced yet
    bool gustsEnabled = false;
    float gust = 0.0f;
    double gustTarget = 0.0;
    double gustRiseEnd = 0.0;
    double gustEnd = 0.0;                   // 0 or less: no gust yet
    double gustStart = 0.0;
    double gustStartValue = 0.0;
    double gustHoldEnd = 0.0;
    float targetStrength = 0.0f;
    double strengthChangeStart = 0.0, strengthChangeEnd = 0.0;
    float strengthAtChangeStart = 0.0f;
    Vector3f targetDirection;
    Vector3f halfwayDirection;
    double directionChangeStart = 0.0, directionChangeEnd = 0.0;
    Vector3f directionAtChangeStart;
    float travel[2] = {};
    float clockStep[10] = {};
    float clock[10] = {};
    Vector4f shaderVectors[kWindShaderVectorCount];

    // wind.xyz: unit direction, wind.w: strength. Schedules smoothed changes from lastTime.
    void SetWind(const Vector4f& wind);
    // One step; rewrites shaderVectors (rest values when not enabled).
    void Advance(bool enabled, double time);
    void SetTime(double time) { lastTime = time; }
    void UpdateGust(double time, double dt);
    Vector3f ComputeBranchAnchor() const;
};

// The state shared by every TreeWind, set up once (seed 0) on first use and never reset.
RandomState& GetTreeWindRandomState();

// The trees whose wind the frame's wind update drives. A tree is registered with the owner that the
// wind source is asked about; its user requests fresh values, and the next update advances it.
// Main thread only.
typedef Vector3f (*TreeWindSource)(const void* owner); // the summed wind at the tree, zero without wind
void RegisterTreeWind(TreeWind* wind, const void* owner);
void UnregisterTreeWind(TreeWind* wind);
void RequestTreeWindUpdate(TreeWind* wind);
size_t GetRegisteredTreeWindCount();
// The wind manager's answer; without one every tree feels no wind.
void SetTreeWindSource(TreeWindSource source);
// The per-frame step at the frame's game time: a tree with a request takes the wind at it and is
// advanced; any other tree only moves its clock, so its next step covers one frame.
void UpdateTreeWinds(double time);
