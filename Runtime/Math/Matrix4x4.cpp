// Matrix builders, products, inverses and quaternion/matrix conversion.

#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"

const Matrix4x4f Matrix4x4f::identity = Matrix4x4f().SetIdentity();

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndOrthoNormalBasis(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* cols[3] = { &x, &y, &z };
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = cols[c]->x;
        Get(1, c) = cols[c]->y;
        Get(2, c) = cols[c]->z;
        Get(3, c) = 0.0f;
    }
    m_Data[12] = pos.x;
    m_Data[13] = pos.y;
    m_Data[14] = pos.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    m_Data[12] = pos.x;
    m_Data[13] = pos.y;
    m_Data[14] = pos.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    m_Data[12] = pos.x;
    m_Data[13] = pos.y;
    m_Data[14] = pos.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(Quaternionf(-q.x, -q.y, -q.z, q.w), *this);
    Translate(-pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    const float theta = ((fovy * 0.5f) / 360.0f) * 2.0f * 3.1415927f;
    float s, c;
    sincosf(theta, &s, &c);
    const float cotangent = c / s;
    SetPerspectiveCotan(cotangent, zNear, zFar);
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    const float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = (zNear + zNear) * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    Get(3, 3) = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    const float deltaX = right - left;
    const float deltaY = top - bottom;
    const float deltaZ = zFar - zNear;
    Get(0, 0) = 2.0f / deltaX;
    Get(0, 3) = -(left + right) / deltaX;
    Get(1, 1) = 2.0f / deltaY;
    Get(1, 3) = -(bottom + top) / deltaY;
    Get(2, 2) = -2.0f / deltaZ;
    Get(2, 3) = -(zNear + zFar) / deltaZ;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    Matrix4x4f tmp;
    MultiplyMatrices4x4(*this, rhs, tmp);
    CopyMatrix4x4f(tmp.m_Data, m_Data);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int r = 0; r < 4; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * t.x + m_Data[4 + r] * t.y + m_Data[8 + r] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    static const int kSwaps[6][2] = { { 1, 4 }, { 2, 8 }, { 3, 12 }, { 6, 9 }, { 7, 13 }, { 11, 14 } };
    for (const auto& s : kSwaps)
    {
        const float t = m_Data[s[0]];
        m_Data[s[0]] = m_Data[s[1]];
        m_Data[s[1]] = t;
    }
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    if (Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f)
    {
        const float deltaZ = zFar - zNear;
        Get(2, 2) = -2.0f / deltaZ;
        Get(2, 3) = -(zNear + zFar) / deltaZ;
    }
    else
    {
        const float deltaZ = zFar - zNear;
        Get(2, 2) = -(zNear + zFar) / deltaZ;
        Get(2, 3) = zFar * -2.0f * zNear / deltaZ;
    }
}

float Matrix4x4f::GetDeterminant() const
{
    // Leibniz expansion over the 24 permutations, summed in double.
    static const int kPerms[24][4] = {
        { 0, 1, 2, 3 }, { 0, 1, 3, 2 }, { 0, 2, 1, 3 }, { 0, 2, 3, 1 }, { 0, 3, 1, 2 }, { 0, 3, 2, 1 },
        { 1, 0, 2, 3 }, { 1, 0, 3, 2 }, { 1, 2, 0, 3 }, { 1, 2, 3, 0 }, { 1, 3, 0, 2 }, { 1, 3, 2, 0 },
        { 2, 0, 1, 3 }, { 2, 0, 3, 1 }, { 2, 1, 0, 3 }, { 2, 1, 3, 0 }, { 2, 3, 0, 1 }, { 2, 3, 1, 0 },
        { 3, 0, 1, 2 }, { 3, 0, 2, 1 }, { 3, 1, 0, 2 }, { 3, 1, 2, 0 }, { 3, 2, 0, 1 }, { 3, 2, 1, 0 },
    };
    double sum = 0.0;
    for (const auto& p : kPerms)
    {
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                inversions += p[i] > p[j] ? 1 : 0;
        const double term = (double)Get(0, p[0]) * (double)Get(1, p[1]) * (double)Get(2, p[2]) * (double)Get(3, p[3]);
        sum += (inversions & 1) ? -term : term;
    }
    return (float)sum;
}

float Matrix4x4f::GetAxisXLength() const
{
    return std::sqrt(m_Data[0] * m_Data[0] + m_Data[1] * m_Data[1] + m_Data[2] * m_Data[2]);
}

void CopyMatrix4x4f(const float* src, float* dst)
{
    std::memmove(dst, src, sizeof(float) * 16);
}

void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    const float* a = lhs.m_Data;
    const float* b = rhs.m_Data;
    float res[16];
    for (int c = 0; c < 4; ++c)
    {
        const float b0 = b[4 * c + 0], b1 = b[4 * c + 1], b2 = b[4 * c + 2], b3 = b[4 * c + 3];
        for (int r = 0; r < 4; ++r)
            res[4 * c + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
    }
    std::memcpy(out.m_Data, res, sizeof(res));
}

Matrix4x4f operator*(const Matrix4x4f& lhs, const Matrix4x4f& rhs)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(lhs, rhs, out);
    return out;
}

void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    float res[16];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            res[r + 4 * c] = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
        res[r + 12] = lhs.Get(r, 0) * rhs.Get(0, 3) + lhs.Get(r, 1) * rhs.Get(1, 3) + lhs.Get(r, 2) * rhs.Get(2, 3) + lhs.Get(r, 3);
    }
    res[3] = res[7] = res[11] = 0.0f;
    res[15] = 1.0f;
    std::memcpy(out.m_Data, res, sizeof(res));
}

bool InvertMatrix4x4Full(const float* m, float* out)
{
    float wtmp[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            wtmp[i][c] = m[i + 4 * c];
            wtmp[i][4 + c] = i == c ? 1.0f : 0.0f;
        }
    }
    float* r0 = wtmp[0];
    float* r1 = wtmp[1];
    float* r2 = wtmp[2];
    float* r3 = wtmp[3];
    auto fail = [out]() {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    };
    auto swapRows = [](float*& a, float*& b) {
        float* t = a;
        a = b;
        b = t;
    };

    // Column 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) swapRows(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) swapRows(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) swapRows(r1, r0);
    if (r0[0] == 0.0f)
        return fail();
    {
        const float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        for (int j = 1; j < 4; ++j)
        {
            const float s = r0[j];
            r1[j] -= m1 * s; r2[j] -= m2 * s; r3[j] -= m3 * s;
        }
        for (int j = 4; j < 8; ++j)
        {
            const float s = r0[j];
            if (s != 0.0f) { r1[j] -= m1 * s; r2[j] -= m2 * s; r3[j] -= m3 * s; }
        }
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) swapRows(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) swapRows(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    {
        const float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        r2[2] -= m2 * r1[2]; r3[2] -= m3 * r1[2];
        r2[3] -= m2 * r1[3]; r3[3] -= m3 * r1[3];
        for (int j = 4; j < 8; ++j)
        {
            const float s = r1[j];
            if (s != 0.0f) { r2[j] -= m2 * s; r3[j] -= m3 * s; }
        }
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2])) swapRows(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    {
        const float m3 = r3[2] / r2[2];
        for (int j = 3; j < 8; ++j)
            r3[j] -= m3 * r2[j];
    }

    if (r3[3] == 0.0f)
        return fail();

    // Back substitution.
    {
        const float s = 1.0f / r3[3];
        for (int j = 4; j < 8; ++j) r3[j] *= s;
    }
    {
        const float m2 = r2[3];
        const float s = 1.0f / r2[2];
        const float m1 = r1[3];
        const float m0 = r0[3];
        for (int j = 4; j < 8; ++j)
        {
            r2[j] = s * (r2[j] - r3[j] * m2);
            r1[j] -= r3[j] * m1;
            r0[j] -= r3[j] * m0;
        }
    }
    {
        const float m1 = r1[2];
        const float s = 1.0f / r1[1];
        const float m0 = r0[2];
        for (int j = 4; j < 8; ++j)
        {
            r1[j] = s * (r1[j] - r2[j] * m1);
            r0[j] -= r2[j] * m0;
        }
    }
    {
        const float m0 = r0[1];
        const float s = 1.0f / r0[0];
        for (int j = 4; j < 8; ++j)
            r0[j] = s * (r0[j] - r1[j] * m0);
    }

    const float* rows[4] = { r0, r1, r2, r3 };
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out[i + 4 * c] = rows[i][4 + c];
    return true;
}

bool InvertMatrix3DAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float m00 = in.Get(0, 0), m01 = in.Get(0, 1), m02 = in.Get(0, 2);
    const float m10 = in.Get(1, 0), m11 = in.Get(1, 1), m12 = in.Get(1, 2);
    const float m20 = in.Get(2, 0), m21 = in.Get(2, 1), m22 = in.Get(2, 2);

    // Positive and negative terms are summed apart to limit cancellation.
    float pos = 0.0f, neg = 0.0f, t;
    t = m00 * m11 * m22; if (t >= 0.0f) pos += t; else neg += t;
    t = m10 * m21 * m02; if (t >= 0.0f) pos += t; else neg += t;
    t = m20 * m01 * m12; if (t >= 0.0f) pos += t; else neg += t;
    t = m02 * m11 * m20; if (t > 0.0f) neg -= t; else pos -= t;
    t = m22 * m10 * m01; if (t > 0.0f) neg -= t; else pos -= t;
    t = m00 * m21 * m12; if (t > 0.0f) neg -= t; else pos -= t;
    const float det = pos + neg;

    if ((double)(det * det) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    const float inv = 1.0f / det;
    const float t0 = in.m_Data[12], t1 = in.m_Data[13], t2 = in.m_Data[14];
    float r[16];
    r[0] = (m11 * m22 - m21 * m12) * inv;
    r[4] = -(m01 * m22 - m21 * m02) * inv;
    r[8] = (m01 * m12 - m11 * m02) * inv;
    r[1] = -(m10 * m22 - m20 * m12) * inv;
    r[5] = (m00 * m22 - m20 * m02) * inv;
    r[9] = -(m00 * m12 - m10 * m02) * inv;
    r[2] = (m10 * m21 - m20 * m11) * inv;
    r[6] = -(m00 * m21 - m20 * m01) * inv;
    r[10] = (m00 * m11 - m10 * m01) * inv;
    for (int row = 0; row < 3; ++row)
        r[12 + row] = -(t0 * r[row] + t1 * r[4 + row] + t2 * r[8 + row]);
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out.m_Data, r, sizeof(r));
    return true;
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        const Vector3f v = *reinterpret_cast<const Vector3f*>(src);
        *reinterpret_cast<Vector3f*>(dst) = m.MultiplyVector3(v);
    }
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        const Vector3f v = *reinterpret_cast<const Vector3f*>(src);
        *reinterpret_cast<Vector3f*>(dst) = m.MultiplyPoint3(v);
    }
}

MatrixScaleClass ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float sq[3];
    for (int c = 0; c < 3; ++c)
        sq[c] = m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c);
    const float lo = std::min(std::min(sq[0], sq[1]), sq[2]);
    const float hi = std::max(std::max(sq[0], sq[1]), sq[2]);
    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return kNoScale;
    if (lo == 0.0f)
        return kNonUniformScale;
    return std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon ? kUniformScale : kNonUniformScale;
}

Vector3f GetLossyScale(const Matrix4x4f& m)
{
    Vector3f s(Magnitude(m.GetColumn3(0)), Magnitude(m.GetColumn3(1)), Magnitude(m.GetColumn3(2)));
    if (Matrix3x3f(m).GetDeterminant() < 0.0f)
        s.x = -s.x;
    return s;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float dist)
{
    for (int i = 0; i < 16; ++i)
    {
        // Written so that a NaN difference fails.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= dist))
            return false;
    }
    return true;
}

template<class M>
static void QuaternionToMatrixImpl(const Quaternionf& q, M& m)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m.Get(1, 0) = 2.0f * (x * y + w * z);
    m.Get(2, 0) = 2.0f * (x * z - w * y);
    m.Get(0, 1) = 2.0f * (x * y - w * z);
    m.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m.Get(2, 1) = 2.0f * (y * z + w * x);
    m.Get(0, 2) = 2.0f * (x * z + w * y);
    m.Get(1, 2) = 2.0f * (y * z - w * x);
    m.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    QuaternionToMatrixImpl(q, m);
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
    m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    QuaternionToMatrixImpl(q, m);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = 0.5f * s;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        static const int kNext[3] = { 1, 2, 0 };
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        float* v = &q.x;
        v[i] = 0.5f * s;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        v[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        v[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w /= len;
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    MatrixToQuaternion(Matrix3x3f(m), q);
}
