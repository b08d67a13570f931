#pragma once
// Column-major 3x3 float matrix: rotations, normal matrices and linear parts of transforms.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() : m_Data{} {}
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& Scale(const Vector3f& s);
    // Rotation by `angle` radians about the unit `axis` (not normalised here).
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
    Matrix3x3f& Transpose();
    float GetDeterminant() const;
    // General inverse; on failure the matrix becomes all zeros and the result is false.
    bool Invert();
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f GetColumn(int c) const { return Vector3f(&m_Data[c * 3]); }

    static const Matrix3x3f identity;
};
