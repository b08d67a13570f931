// Look rotation, from-to rotation and the vector rotation helpers.

#include "Runtime/Math/RotationHelpers.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix4x4.h"

void FromToRotation(const Vector3f& f, const Vector3f& u, Matrix3x3f& m)
{
    const float e = Dot(f, u);
    if ((double)e > 1.0 - 1e-6)
    {
        m.SetIdentity();
        return;
    }
    if ((double)e < -1.0 + 1e-6)
    {
        // Opposite directions: a half turn about any axis perpendicular to f.
        Vector3f left(0.0f, f.z, -f.y);
        if (left.y * left.y + left.z * left.z < 1e-6f)
            left = Vector3f(-f.z, 0.0f, f.x);
        left = left * (1.0f / Magnitude(left));
        const Vector3f up = Cross(left, f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.Get(r, c) = up[r] * up[c] - f[r] * f[c] - left[r] * left[c];
        return;
    }
    const Vector3f v = Cross(f, u);
    const float h = (1.0f - e) / Dot(v, v);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) = h * v[r] * v[c] + (r == c ? e : 0.0f);
    m.Get(1, 0) += v.z;
    m.Get(0, 1) -= v.z;
    m.Get(2, 0) -= v.y;
    m.Get(0, 2) += v.y;
    m.Get(2, 1) += v.x;
    m.Get(1, 2) -= v.x;
}

Matrix3x3f FromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotation(from, to, m);
    return m;
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotation(from, to, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    const float lf = Magnitude(from);
    const float lt = Magnitude(to);
    if (lf < 1e-5f || lt < 1e-5f)
        return Quaternionf::identity();
    return FromToQuaternionSafe(from / lf, to / lt);
}

bool LookRotationToMatrix(const Vector3f& viewVec, const Vector3f& upVec, Matrix3x3f& m)
{
    Vector3f z = viewVec;
    const float zLen = Magnitude(z);
    if (zLen < 1e-5f)
    {
        m.SetIdentity();
        return false;
    }
    z /= zLen;
    Vector3f x = Cross(upVec, z);
    const float xLen = Magnitude(x);
    if (xLen < 1e-5f)
    {
        m.SetIdentity();
        return false;
    }
    x /= xLen;
    const Vector3f y = Cross(z, x);
    if (std::fabs(Dot(y, y) - 1.0f) > 1e-6f)
        return false;
    for (int r = 0; r < 3; ++r)
    {
        m.Get(r, 0) = x[r];
        m.Get(r, 1) = y[r];
        m.Get(r, 2) = z[r];
    }
    return true;
}

bool LookRotationToQuaternion(const Vector3f& viewVec, const Vector3f& upVec, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(viewVec, upVec, m))
        return false;
    MatrixToQuaternion(m, out);
    return true;
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    const Vector3f delta = target - current;
    const float sqr = Dot(delta, delta);
    if (sqr > maxDistance * maxDistance)
    {
        const float d = std::sqrt(sqr);
        if (d > 1e-5f)
            return current + delta / d * maxDistance;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    const float lenA = Magnitude(current);
    const float lenB = Magnitude(target);
    if (!(lenA > 1e-5f && lenB > 1e-5f))
        return MoveTowards(current, target, maxMagnitudeDelta);

    const Vector3f dA = current / lenA;
    const Vector3f dB = target / lenB;
    const float c = Dot(dA, dB);
    if (c > 0.99999f)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f axis;
    float angle;
    if (c < -0.99999f)
    {
        axis = OrthoNormalVectorFast(dA);
        angle = maxRadiansDelta;
    }
    else
    {
        angle = std::min(maxRadiansDelta, std::acos(c));
        axis = Cross(dA, dB);
        axis = axis / Magnitude(axis);
    }
    Matrix3x3f rot;
    rot.SetAxisAngle(axis, angle);
    const Vector3f r = rot.MultiplyVector3(dA);

    const float delta = lenB - lenA;
    const float newLen = delta > 0.0f ? lenA + std::min(maxMagnitudeDelta, delta) : lenA - std::min(maxMagnitudeDelta, -delta);
    return r * newLen;
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float lenA = Magnitude(a);
    const float lenB = Magnitude(b);
    if (lenA < 1e-5f || lenB < 1e-5f)
        return a * (1.0f - t) + b * t;

    const float c = Dot(a, b) / (lenA * lenB);
    if (c > 0.99999f)
        return a * (1.0f - t) + b * t;

    const Vector3f dA = a / lenA;
    Matrix3x3f rot;
    if (c < -0.99999f)
    {
        rot.SetAxisAngle(OrthoNormalVectorFast(dA), t * 3.1415927f);
    }
    else
    {
        Vector3f axis = Cross(a, b);
        axis = axis / Magnitude(axis);
        rot.SetAxisAngle(axis, std::acos(c) * t);
    }
    const float len = (1.0f - t) * lenA + lenB * t;
    return rot.MultiplyVector3(dA) * len;
}

Vector3f NormalizeRobust(const Vector3f& vIn, float& invLength, float epsilon)
{
    Vector3f v = vIn;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) <= epsilon)
            v[i] = 0.0f;

    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    int k;
    if (ay > ax)
        k = az > ay ? 2 : 1;
    else
        k = az > ax ? 2 : 0;

    const float m = std::fabs(v[k]);
    if (m == 0.0f)
    {
        invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    const int i1 = (k + 1) % 3 < (k + 2) % 3 ? (k + 1) % 3 : (k + 2) % 3;
    const int i2 = 3 - k - i1;
    const float p = v[i1] / m;
    const float q = v[i2] / m;
    const float s = (float)(1.0 / std::sqrt((double)(p * p + q * q + 1.0f)));
    Vector3f out;
    out[k] = v[k] < 0.0f ? -s : s;
    out[i1] = p * s;
    out[i2] = q * s;
    invLength = s / m;
    return out;
}
