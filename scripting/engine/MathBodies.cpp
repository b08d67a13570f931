// Engine-side bodies of the math internal calls of the script API (bounds containment, matrix
// builders, rotations, vector interpolation, colour-space curves, noise and the shared random
// generator), over the engine's math library.

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Noise.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/RotationHelpers.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/Rect.h"

namespace VivovEngine
{
namespace
{
Vector3f ToEngine(const Vector3& v) { return Vector3f(v.x, v.y, v.z); }
Vector3 FromEngine(const Vector3f& v) { return {v.x, v.y, v.z}; }
Quaternionf ToEngine(const Quaternion& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
Quaternion FromEngine(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }

Matrix4x4f ToEngine(const Matrix4x4& m)
{
    Matrix4x4f r;
    std::memcpy(r.m_Data, &m, sizeof(float) * 16);
    return r;
}
Matrix4x4 FromEngine(const Matrix4x4f& m)
{
    Matrix4x4 r;
    std::memcpy(&r, m.m_Data, sizeof(float) * 16);
    return r;
}

// t < 0 gives 0, else the smaller of t and 1.
float ClampUnit(float t)
{
    return t < 0.0f ? 0.0f : (t < 1.0f ? t : 1.0f);
}

RandomState& ScriptRandom()
{
    if (GetGlobalRandomState() == nullptr)
        CreateGlobalRandomState();
    return *GetGlobalRandomState();
}

// ---- bounds and matrices ------------------------------------------------------------------------

bool Bounds_Contains(Bounds* bounds, Vector3* point)
{
    Vector3 min = bounds->m_Center - bounds->m_Extents;
    Vector3 max = bounds->m_Center + bounds->m_Extents;
    return min.x <= point->x && point->x <= max.x && min.y <= point->y && point->y <= max.y && min.z <= point->z &&
           point->z <= max.z;
}

void Matrix_GetLossyScale(Matrix4x4* m, Vector3* out)
{
    *out = FromEngine(GetLossyScale(ToEngine(*m)));
}

void Matrix_TRS(Vector3* position, Quaternion* rotation, Vector3* scale, Matrix4x4* out)
{
    Matrix4x4f m;
    m.SetTRS(ToEngine(*position), ToEngine(*rotation), ToEngine(*scale));
    *out = FromEngine(m);
}

void Matrix_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4* out)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    *out = FromEngine(m);
}

// ---- vectors ------------------------------------------------------------------------------------

void Vector3_Slerp(Vector3* a, Vector3* b, float t, Vector3* out)
{
    *out = FromEngine(Slerp(ToEngine(*a), ToEngine(*b), ClampUnit(t)));
}

void Vector3_RotateTowards(Vector3* current, Vector3* target, float maxRadiansDelta, float maxMagnitudeDelta,
                           Vector3* out)
{
    *out = FromEngine(RotateTowards(ToEngine(*current), ToEngine(*target), maxRadiansDelta, maxMagnitudeDelta));
}

// ---- rotations ----------------------------------------------------------------------------------

void Quaternion_FromToRotation(Vector3* from, Vector3* to, Quaternion* out)
{
    *out = FromEngine(FromToQuaternionSafe(ToEngine(*from), ToEngine(*to)));
}

void Quaternion_Inverse(Quaternion* q, Quaternion* out)
{
    *out = {-q->x, -q->y, -q->z, q->w};
}

void Quaternion_SlerpUnclamped(Quaternion* a, Quaternion* b, float t, Quaternion* out)
{
    *out = FromEngine(Slerp(ToEngine(*a), ToEngine(*b), t));
}

void Quaternion_Slerp(Quaternion* a, Quaternion* b, float t, Quaternion* out)
{
    Quaternion_SlerpUnclamped(a, b, ClampUnit(t), out);
}

void Quaternion_Lerp(Quaternion* a, Quaternion* b, float t, Quaternion* out)
{
    t = ClampUnit(t);
    Quaternion other = *b;
    if (Quaternion::Dot(*a, other) < 0.0f)
        other = {-other.x, -other.y, -other.z, -other.w};
    Quaternion r{a->x + (other.x - a->x) * t, a->y + (other.y - a->y) * t, a->z + (other.z - a->z) * t,
                 a->w + (other.w - a->w) * t};
    float length = std::sqrt(Quaternion::Dot(r, r));
    *out = {r.x / length, r.y / length, r.z / length, r.w / length};
}

void Quaternion_FromEulerRad(Vector3* euler, Quaternion* out)
{
    *out = FromEngine(EulerToQuaternion(ToEngine(*euler), kOrderZXY));
}

void Quaternion_ToEulerRad(Quaternion* q, Vector3* out)
{
    Quaternion n = *q;
    float length = std::sqrt(Quaternion::Dot(n, n));
    if (length < 1E-05f)
        n = Quaternion::identity();
    else
        n = {n.x / length, n.y / length, n.z / length, n.w / length};
    *out = FromEngine(QuaternionToEuler(ToEngine(n), kOrderZXY));
}

void Quaternion_AngleAxis(float angle, Vector3* axis, Quaternion* out)
{
    float length = axis->magnitude();
    if (!(length > 1E-06f))
    {
        *out = Quaternion::identity();
        return;
    }
    float half = angle / 360.0f * 2.0f * 3.14159274f * 0.5f;
    float s = std::sin(half);
    *out = {axis->x * s / length, axis->y * s / length, axis->z * s / length, std::cos(half)};
}

void Quaternion_LookRotation(Vector3* forward, Vector3* upwards, Quaternion* out)
{
    Quaternionf q;
    if (LookRotationToQuaternion(ToEngine(*forward), ToEngine(*upwards), q))
    {
        *out = FromEngine(q);
        return;
    }
    float length = forward->magnitude();
    if (length > 1E-05f)
    {
        *out = FromEngine(FromToQuaternionSafe(Vector3f(0.0f, 0.0f, 1.0f), ToEngine(*forward / length)));
        return;
    }
    DebugStringToFile("Look rotation viewing vector is zero", "", __LINE__, kLog);
    *out = Quaternion::identity();
}

// ---- Mathf --------------------------------------------------------------------------------------

int32_t Mathf_NextPowerOfTwo(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value) - 1u;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return static_cast<int32_t>(v + 1u);
}

float Mathf_GammaToLinearSpace(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

float Mathf_LinearToGammaSpace(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666669f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

float Mathf_PerlinNoise(float x, float y)
{
    return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
}

// ---- Random -------------------------------------------------------------------------------------

void Random_InitState(int32_t seed)
{
    ScriptRandom().InitState(static_cast<uint32_t>(seed));
}

float Random_Range(float min, float max)
{
    float t = ScriptRandom().NextFloat01();
    return t * min + (1.0f - t) * max;
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    if (min == max)
        return min;
    RandomState& state = ScriptRandom();
    uint32_t draw = state.NextUInt32();
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) +
                                    draw % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    return static_cast<int32_t>(static_cast<uint32_t>(min) -
                                draw % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
}

float Random_GetValue()
{
    return ScriptRandom().NextFloat01();
}

void Random_GetRandomUnitCircle(Vector2* out)
{
    RandomState& state = ScriptRandom();
    float t1 = state.NextFloat01();
    float t2 = state.NextFloat01();
    float angle = (1.0f - t1) * 6.2831855f;
    float r = std::sqrt(1.0f - t2);
    *out = {std::cos(angle) * r, std::sin(angle) * r};
}

void Random_OnUnitSphere(Vector3* out)
{
    RandomState& state = ScriptRandom();
    float t1 = state.NextFloat01();
    float z = (1.0f - t1) - t1;
    float t2 = state.NextFloat01();
    float angle = (1.0f - t2) * 6.2831855f;
    float r = std::sqrt(1.0f - z * z);
    *out = {std::cos(angle) * r, std::sin(angle) * r, z};
}

template<class F>
void Add(const char* name, F function)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterEngineApiMathInternalCalls()
{
    Add("VivovEngine.Bounds::Contains_Injected", &Bounds_Contains);
    Add("VivovEngine.Matrix4x4::GetLossyScale_Injected", &Matrix_GetLossyScale);
    Add("VivovEngine.Matrix4x4::TRS_Injected", &Matrix_TRS);
    Add("VivovEngine.Matrix4x4::Ortho_Injected", &Matrix_Ortho);
    Add("VivovEngine.Vector3::Slerp_Injected", &Vector3_Slerp);
    Add("VivovEngine.Vector3::RotateTowards_Injected", &Vector3_RotateTowards);
    Add("VivovEngine.Quaternion::FromToRotation_Injected", &Quaternion_FromToRotation);
    Add("VivovEngine.Quaternion::Inverse_Injected", &Quaternion_Inverse);
    Add("VivovEngine.Quaternion::Slerp_Injected", &Quaternion_Slerp);
    Add("VivovEngine.Quaternion::SlerpUnclamped_Injected", &Quaternion_SlerpUnclamped);
    Add("VivovEngine.Quaternion::Lerp_Injected", &Quaternion_Lerp);
    Add("VivovEngine.Quaternion::Internal_FromEulerRad_Injected", &Quaternion_FromEulerRad);
    Add("VivovEngine.Quaternion::Internal_ToEulerRad_Injected", &Quaternion_ToEulerRad);
    Add("VivovEngine.Quaternion::AngleAxis_Injected", &Quaternion_AngleAxis);
    Add("VivovEngine.Quaternion::LookRotation_Injected", &Quaternion_LookRotation);
    Add("VivovEngine.Mathf::NextPowerOfTwo", &Mathf_NextPowerOfTwo);
    Add("VivovEngine.Mathf::GammaToLinearSpace", &Mathf_GammaToLinearSpace);
    Add("VivovEngine.Mathf::LinearToGammaSpace", &Mathf_LinearToGammaSpace);
    Add("VivovEngine.Mathf::PerlinNoise", &Mathf_PerlinNoise);
    Add("VivovEngine.Random::InitState", &Random_InitState);
    Add("VivovEngine.Random::Range", &Random_Range);
    Add("VivovEngine.Random::RandomRangeInt", &Random_RandomRangeInt);
    Add("VivovEngine.Random::get_value", &Random_GetValue);
    Add("VivovEngine.Random::GetRandomUnitCircle", &Random_GetRandomUnitCircle);
    Add("VivovEngine.Random::get_onUnitSphere_Injected", &Random_OnUnitSphere);
}

} // namespace VivovEngine
