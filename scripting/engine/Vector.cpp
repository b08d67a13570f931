// Vector value types: script-side arithmetic with the fixed single-precision evaluation order.

#include "scripting/engine/Vector.h"

#include <cmath>

#include "platform/managed/Exceptions.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Mathf.h"

namespace VivovEngine
{
namespace
{
constexpr float kNormalizeThreshold = 1E-05f;      // bits 0x3727C5AC
constexpr float kEqualityTolerance = 9.9999994E-11f; // bits 0x2EDBE6FE
constexpr float kAngleThreshold = 1E-15f;          // bits 0x26901D7D
constexpr float kSmallestSubnormal = 1E-45f;       // bits 0x00000001

[[noreturn]] void RaiseBadIndex(const char* message)
{
    Managed::RaiseCorlib("System", "IndexOutOfRangeException", "%s", message);
}

// The unboxed value when the object is a boxed T, else null.
template<class T>
const T* UnboxIf(Managed::ManagedObject* o)
{
    if (o == nullptr || o->GetClass() == nullptr || o->GetClass() != Managed::ClassOf<T>())
        return nullptr;
    return static_cast<const T*>(Managed::Unbox(o));
}
} // namespace

// ---- Vector2 ------------------------------------------------------------------------------------

float Vector2::operator[](int32_t index) const
{
    switch (index)
    {
    case 0: return x;
    case 1: return y;
    default: RaiseBadIndex("Vector2 index must be 0 or 1.");
    }
}

void Vector2::SetItem(int32_t index, float value)
{
    switch (index)
    {
    case 0: x = value; break;
    case 1: y = value; break;
    default: RaiseBadIndex("Vector2 index must be 0 or 1.");
    }
}

float Vector2::magnitude() const
{
    return std::sqrt(x * x + y * y);
}

Vector2 Vector2::normalized() const
{
    Vector2 v = *this;
    v.Normalize();
    return v;
}

void Vector2::Normalize()
{
    float len = magnitude();
    if (len > kNormalizeThreshold)
        *this = *this / len;
    else
        *this = zero();
}

float Vector2::Distance(Vector2 a, Vector2 b)
{
    return (a - b).magnitude();
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t)
{
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
{
    Vector2 d = target - current;
    float len = d.magnitude();
    if (len <= maxDistanceDelta || len == 0.0f)
        return target;
    return {current.x + (d.x / len) * maxDistanceDelta, current.y + (d.y / len) * maxDistanceDelta};
}

float Vector2::Angle(Vector2 from, Vector2 to)
{
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kAngleThreshold)
        return 0.0f;
    float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * Mathf::Rad2Deg;
}

Vector2 Vector2::ClampMagnitude(Vector2 vector, float maxLength)
{
    if (vector.sqrMagnitude() > maxLength * maxLength)
        return vector.normalized() * maxLength;
    return vector;
}

Vector2 Vector2::Min(Vector2 a, Vector2 b)
{
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
}

Vector2 Vector2::Max(Vector2 a, Vector2 b)
{
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
}

bool Vector2::Equals(Managed::ManagedObject* other) const
{
    const Vector2* v = UnboxIf<Vector2>(other);
    return v != nullptr && Equals(*v);
}

Managed::String* Vector2::ToString() const
{
    return FormatHelper::Format("({0:F1}, {1:F1})", {Managed::Box(x), Managed::Box(y)});
}

bool operator==(Vector2 a, Vector2 b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy < kEqualityTolerance;
}

// ---- Vector3 ------------------------------------------------------------------------------------

float Vector3::operator[](int32_t index) const
{
    switch (index)
    {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: RaiseBadIndex("Vector3 index must be 0, 1 or 2.");
    }
}

void Vector3::SetItem(int32_t index, float value)
{
    switch (index)
    {
    case 0: x = value; break;
    case 1: y = value; break;
    case 2: z = value; break;
    default: RaiseBadIndex("Vector3 index must be 0, 1 or 2.");
    }
}

float Vector3::magnitude() const
{
    return std::sqrt(x * x + y * y + z * z);
}

Vector3 Vector3::Normalize(Vector3 v)
{
    float len = v.magnitude();
    if (len > kNormalizeThreshold)
        return v / len;
    return zero();
}

float Vector3::Distance(Vector3 a, Vector3 b)
{
    Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t)
{
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
{
    Vector3 d = target - current;
    float len = d.magnitude();
    if (len <= maxDistanceDelta || len < kSmallestSubnormal)
        return target;
    return {current.x + (d.x / len) * maxDistanceDelta, current.y + (d.y / len) * maxDistanceDelta,
            current.z + (d.z / len) * maxDistanceDelta};
}

float Vector3::Angle(Vector3 from, Vector3 to)
{
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kAngleThreshold)
        return 0.0f;
    float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * Mathf::Rad2Deg;
}

Vector3 Vector3::ClampMagnitude(Vector3 vector, float maxLength)
{
    if (vector.sqrMagnitude() > maxLength * maxLength)
        return vector.normalized() * maxLength;
    return vector;
}

Vector3 Vector3::Project(Vector3 vector, Vector3 onNormal)
{
    float sqrLen = Dot(onNormal, onNormal);
    if (sqrLen < Mathf::Epsilon)
        return zero();
    float dot = Dot(vector, onNormal);
    return {onNormal.x * dot / sqrLen, onNormal.y * dot / sqrLen, onNormal.z * dot / sqrLen};
}

Vector3 Vector3::Reflect(Vector3 inDirection, Vector3 inNormal)
{
    float factor = -2.0f * Dot(inNormal, inDirection);
    return {inDirection.x + inNormal.x * factor, inDirection.y + inNormal.y * factor,
            inDirection.z + inNormal.z * factor};
}

Vector3 Vector3::Min(Vector3 a, Vector3 b)
{
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
}

Vector3 Vector3::Max(Vector3 a, Vector3 b)
{
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    Vector3 result{};
    Bound<"VivovEngine.Vector3::Slerp_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&,System.Single,VivovEngine.Vector3&)",
          void (*)(Vector3*, Vector3*, float, Vector3*)>()(&a, &b, t, &result);
    return result;
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    Vector3 result{};
    Bound<"VivovEngine.Vector3::RotateTowards_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&,System.Single,System.Single,VivovEngine.Vector3&)",
          void (*)(Vector3*, Vector3*, float, float, Vector3*)>()(&current, &target, maxRadiansDelta,
                                                                   maxMagnitudeDelta, &result);
    return result;
}

bool Vector3::Equals(Managed::ManagedObject* other) const
{
    const Vector3* v = UnboxIf<Vector3>(other);
    return v != nullptr && Equals(*v);
}

Managed::String* Vector3::ToString() const
{
    return FormatHelper::Format("({0:F1}, {1:F1}, {2:F1})", {Managed::Box(x), Managed::Box(y), Managed::Box(z)});
}

bool operator==(Vector3 a, Vector3 b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < kEqualityTolerance;
}

// ---- Vector4 ------------------------------------------------------------------------------------

float Vector4::operator[](int32_t index) const
{
    switch (index)
    {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    case 3: return w;
    default: RaiseBadIndex("Vector4 index must be 0 to 3.");
    }
}

void Vector4::SetItem(int32_t index, float value)
{
    switch (index)
    {
    case 0: x = value; break;
    case 1: y = value; break;
    case 2: z = value; break;
    case 3: w = value; break;
    default: RaiseBadIndex("Vector4 index must be 0 to 3.");
    }
}

float Vector4::magnitude() const
{
    return std::sqrt(Dot(*this, *this));
}

Vector4 Vector4::Normalize(Vector4 v)
{
    float len = v.magnitude();
    if (len > kNormalizeThreshold)
        return v / len;
    return zero();
}

bool Vector4::Equals(Managed::ManagedObject* other) const
{
    const Vector4* v = UnboxIf<Vector4>(other);
    return v != nullptr && Equals(*v);
}

Managed::String* Vector4::ToString() const
{
    return FormatHelper::Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})",
                                {Managed::Box(x), Managed::Box(y), Managed::Box(z), Managed::Box(w)});
}

bool operator==(Vector4 a, Vector4 b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    float dw = a.w - b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw < kEqualityTolerance;
}

// ---- integer vectors ------------------------------------------------------------------------------

int32_t Vector2Int::sqrMagnitude() const
{
    uint32_t x = static_cast<uint32_t>(m_X);
    uint32_t y = static_cast<uint32_t>(m_Y);
    return static_cast<int32_t>(x * x + y * y);
}

float Vector2Int::magnitude() const
{
    return std::sqrt(static_cast<float>(sqrMagnitude()));
}

bool Vector2Int::Equals(Managed::ManagedObject* other) const
{
    const Vector2Int* v = UnboxIf<Vector2Int>(other);
    return v != nullptr && Equals(*v);
}

Managed::String* Vector2Int::ToString() const
{
    return FormatHelper::Format("({0}, {1})", {Managed::Box(m_X), Managed::Box(m_Y)});
}

int32_t Vector3Int::sqrMagnitude() const
{
    uint32_t x = static_cast<uint32_t>(m_X);
    uint32_t y = static_cast<uint32_t>(m_Y);
    uint32_t z = static_cast<uint32_t>(m_Z);
    return static_cast<int32_t>(x * x + y * y + z * z);
}

float Vector3Int::magnitude() const
{
    return std::sqrt(static_cast<float>(sqrMagnitude()));
}

bool Vector3Int::Equals(Managed::ManagedObject* other) const
{
    const Vector3Int* v = UnboxIf<Vector3Int>(other);
    return v != nullptr && Equals(*v);
}

Managed::String* Vector3Int::ToString() const
{
    return FormatHelper::Format("({0}, {1}, {2})", {Managed::Box(m_X), Managed::Box(m_Y), Managed::Box(m_Z)});
}

} // namespace VivovEngine
