#pragma once
// Rotation curves stored compressed: key times quantised to hundredths and delta-coded, key values
// as packed unit quaternions, slopes as 6-bit quantised floats (the in-slopes, and the out-slopes
// only when some key's differ). Key weights are not kept: decoded keys are unweighted with the
// default weights. A curve with negative key times comes back shifted to start at 0.

#include <cstdint>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/CoreString.h"

struct QuaternionCurve
{
    QuaternionCurve() = default;
    QuaternionCurve(const core::string& p, const AnimationCurveQuat& c) : path(p), curve(c) {}

    core::string path;
    AnimationCurveQuat curve;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct CompressedAnimationCurve
{
    PackedIntVector m_Times;            // per key: time in hundredths minus the previous key's
    PackedUnitQuaternionArray m_Values; // per key: its value
    PackedFloatVector m_Slopes;         // 4 floats per key (in-slopes), then 4 more per key when out-slopes differ
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    core::string m_Path;

    static void CompressQuaternionCurve(CompressedAnimationCurve& record, const QuaternionCurve& source);
    // An inconsistent record (values, times and slopes of different counts) decodes only the keys
    // all three cover.
    static void DecompressQuaternionCurve(const CompressedAnimationCurve& record, QuaternionCurve& target);
    static void CompressTimes(CompressedAnimationCurve& record, const AnimationCurveQuat& curve);
    static void DecompressTimes(const CompressedAnimationCurve& record, AnimationCurveQuat& curve);

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
