#pragma once
// Column-major 4x4 float matrix: element (row r, column c) is stored at index r + 4c, points are
// column vectors transformed as M·p, and a product A·B applies B first.

#include <cstddef>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/Quaternion.h"

class Matrix3x3f;

enum MatrixScaleClass
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2,
};

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() : m_Data{} {}
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetTR(const Vector3f& pos, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetTRInverse(const Vector3f& pos, const Quaternionf& q);
    // fovy in degrees; right-handed view space looking along -z, clip depth -1..+1.
    Matrix4x4f& SetPerspective(float fovy, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix4x4f& operator*=(const Matrix4x4f& rhs);
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();
    void AdjustDepthRange(float zNear, float zFar);
    float GetDeterminant() const;
    float GetAxisXLength() const;

    Vector3f GetColumn3(int c) const { return Vector3f(&m_Data[c * 4]); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2], m_Data[c * 4 + 3]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    // Affine transform of a point (row 3 ignored).
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    // Direction: the upper-left 3x3 only.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }

    static const Matrix4x4f identity;
};

void CopyMatrix4x4f(const float* src, float* dst);
// out = lhs · rhs, column by column; out may not alias lhs or rhs.
void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
Matrix4x4f operator*(const Matrix4x4f& lhs, const Matrix4x4f& rhs);
// Affine product: bottom rows of the inputs ignored, out's bottom row (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
// General inverse by Gauss-Jordan elimination; fails only on an exactly zero pivot, leaving
// an all-zero output. `in` and `out` may be the same matrix.
bool InvertMatrix4x4Full(const float* in, float* out);
inline bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out) { return InvertMatrix4x4Full(in.m_Data, out.m_Data); }
// Inverse of an affine transform; fails (all-zero output) when the squared determinant of the
// 3x3 part is below 1e-25.
bool InvertMatrix3DAffine(const Matrix4x4f& in, Matrix4x4f& out);
// Strides are in bytes between consecutive Vector3f, so interleaved vertex data can be used.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
MatrixScaleClass ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);
Vector3f GetLossyScale(const Matrix4x4f& m);
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float dist = 1e-5f);

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
// The 3x3 rotation of m to a unit quaternion.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);
