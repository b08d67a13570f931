// 3x3 matrix operations; inversion goes through the 4x4 Gauss-Jordan routine.

#include "Runtime/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/Math/Matrix4x4.h"

const Matrix3x3f Matrix3x3f::identity = Matrix3x3f().SetIdentity();

Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
{
    Get(0, 0) = m00; Get(0, 1) = m01; Get(0, 2) = m02;
    Get(1, 0) = m10; Get(1, 1) = m11; Get(1, 2) = m12;
    Get(2, 0) = m20; Get(2, 1) = m21; Get(2, 2) = m22;
}

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[3 + r] *= s.y;
        m_Data[6 + r] *= s.z;
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    float s, c;
    sincosf(angle, &s, &c);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = c + t * x * x;
    Get(1, 0) = t * x * y + s * z;
    Get(2, 0) = t * x * z - s * y;
    Get(0, 1) = t * x * y - s * z;
    Get(1, 1) = c + t * y * y;
    Get(2, 1) = t * y * z + s * x;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 2) = c + t * z * z;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    for (int r = 0; r < 3; ++r)
    {
        const float a0 = Get(r, 0), a1 = Get(r, 1), a2 = Get(r, 2);
        for (int c = 0; c < 3; ++c)
            Get(r, c) = a0 * rhs.Get(0, c) + a1 * rhs.Get(1, c) + a2 * rhs.Get(2, c);
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(m_Data[1], m_Data[3]);
    std::swap(m_Data[2], m_Data[6]);
    std::swap(m_Data[5], m_Data[7]);
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const float m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    const float m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    const float m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    return m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21 - m20 * m11 * m02 - m22 * m01 * m10 - m00 * m21 * m12;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    const bool ok = InvertMatrix4x4Full(m.m_Data, m.m_Data);
    *this = Matrix3x3f(m);
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool ok = Invert();
    Transpose();
    return ok;
}
