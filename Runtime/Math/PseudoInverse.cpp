// Jacobi SVD (five sweeps of approximate Givens rotations), column sorting, Givens QR, and
// V·Σ⁺·Uᵀ.

#include "Runtime/Math/PseudoInverse.h"

#include <cmath>
#include <utility>

namespace
{
typedef float Mat3[3][3]; // [row][column]

const float kGamma = 5.8284273f;       // 3 + 2√2
const float kCosPi8 = 0.9238795f;
const float kSinPi8 = 0.3826834f;

float Rsqrt(float a)
{
    float x = 1.0f / std::sqrt(a);
    if (a == 0.0f || std::isinf(a))
        return x;
    x = x * (3.0f - a * x * x) * 0.5f;
    x = x * (3.0f - a * x * x) * 0.5f;
    return x;
}

float Rcp(float a)
{
    float x = 1.0f / a;
    if (a == 0.0f || std::isinf(a))
        return x;
    x = x * (2.0f - a * x);
    x = x * (2.0f - a * x);
    return x;
}

void Multiply(const Mat3 a, const Mat3 b, Mat3 out)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = r[i][j];
}

// Rotation in the (p, q) plane by the angle whose half-angle cosine and sine are (ch, sh).
void PlaneRotation(int p, int q, float ch, float sh, Mat3 r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = i == j ? 1.0f : 0.0f;
    const float c = ch * ch - sh * sh;
    const float s = 2.0f * sh * ch;
    r[p][p] = c;
    r[p][q] = -s;
    r[q][p] = s;
    r[q][q] = c;
}

void JacobiConjugate(int p, int q, Mat3 s, Mat3 v)
{
    float ch = 2.0f * (s[p][p] - s[q][q]);
    float sh = s[q][p];
    if (kGamma * sh * sh < ch * ch)
    {
        const float w = Rsqrt(ch * ch + sh * sh);
        ch *= w;
        sh *= w;
    }
    else
    {
        ch = kCosPi8;
        sh = kSinPi8;
    }
    Mat3 r, rt;
    PlaneRotation(p, q, ch, sh, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rt[i][j] = r[j][i];
    Multiply(rt, s, s);
    Multiply(s, r, s);
    Multiply(v, r, v);
}

float ColumnLengthSq(const Mat3 m, int c)
{
    return m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c];
}

// Swaps columns i and j of b and v, negating the new column j so v stays a rotation.
void SwapColumns(Mat3 b, Mat3 v, int i, int j)
{
    for (int r = 0; r < 3; ++r)
    {
        std::swap(b[r][i], b[r][j]);
        b[r][j] = -b[r][j];
        std::swap(v[r][i], v[r][j]);
        v[r][j] = -v[r][j];
    }
}

// Zeroes b[q][p] against the diagonal b[p][p]; accumulates the rotation into u.
void QRGivens(int p, int q, Mat3 b, Mat3 u)
{
    const float a1 = b[p][p];
    const float a2 = b[q][p];
    const float rho = std::sqrt(a1 * a1 + a2 * a2);
    float sh = rho > 1e-15f ? a2 : 0.0f;
    float ch = std::fabs(a1) + std::fmax(rho, 1e-15f);
    if (a1 < 0.0f)
        std::swap(ch, sh);
    const float w = Rsqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
    Mat3 g, gt;
    PlaneRotation(p, q, ch, sh, g);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            gt[i][j] = g[j][i];
    Multiply(gt, b, b);
    Multiply(u, g, u);
}
} // namespace

void PseudoInverse3x3(const Vector4f a[3], Vector4f out[3])
{
    Mat3 A;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            A[r][c] = a[c][r];

    // S = AᵀA, diagonalised by five Jacobi sweeps.
    Mat3 s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = A[0][i] * A[0][j] + A[1][i] * A[1][j] + A[2][i] * A[2][j];
    Mat3 v = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        JacobiConjugate(0, 1, s, v);
        JacobiConjugate(1, 2, s, v);
        JacobiConjugate(2, 0, s, v);
    }

    Mat3 b;
    Multiply(A, v, b);

    // Columns by decreasing length.
    float l0 = ColumnLengthSq(b, 0), l1 = ColumnLengthSq(b, 1), l2 = ColumnLengthSq(b, 2);
    if (l0 < l1)
    {
        SwapColumns(b, v, 0, 1);
        std::swap(l0, l1);
    }
    if (l0 < l2)
    {
        SwapColumns(b, v, 0, 2);
        std::swap(l0, l2);
    }
    if (l1 < l2)
    {
        SwapColumns(b, v, 1, 2);
        std::swap(l1, l2);
    }

    Mat3 u = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    QRGivens(0, 1, b, u);
    QRGivens(0, 2, b, u);
    QRGivens(1, 2, b, u);

    float inv[3];
    for (int i = 0; i < 3; ++i)
        inv[i] = std::fabs(b[i][i]) < 1e-6f ? 0.0f : Rcp(b[i][i]);

    // V·Σ⁺·Uᵀ.
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out[c][r] = v[r][0] * inv[0] * u[c][0] + v[r][1] * inv[1] * u[c][1] + v[r][2] * inv[2] * u[c][2];
        out[c][3] = 0.0f;
    }
}
