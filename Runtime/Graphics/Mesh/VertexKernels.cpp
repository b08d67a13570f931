// Scalar vertex kernels with the arithmetic order fixed, and the portable transform loops.

#include "Runtime/Graphics/Mesh/VertexKernels.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
inline void TransformPosition(const float* m, const uint8_t* source, float out[3])
{
    float p[3];
    std::memcpy(p, source, 12);
    for (int c = 0; c < 3; ++c)
    {
        float r = std::fma(m[c], p[0], m[12 + c]);
        const float y = m[4 + c] * p[1];
        r = r + y;
        const float z = m[8 + c] * p[2];
        r = r + z;
        out[c] = r;
    }
}

template<int K>
void PositionKernel(const uint8_t* begin, const uint8_t* end, const uint8_t* extra, const float* matrix, uint8_t* destination, size_t stride)
{
    do
    {
        float r[3];
        TransformPosition(matrix, begin, r);
        std::memcpy(destination, r, 12);
        if constexpr (K > 0)
            std::memcpy(destination + 12, extra, 4 * K);
        destination += 12 + 4 * K;
        begin += stride;
        if constexpr (K > 0)
            extra += stride; // null when the layout has no extra channels
    } while (begin < end);
}

template<int Kind>
void SpriteKernel(const uint8_t* begin, const uint8_t* end, const float* m, uint8_t* destination, uint32_t color)
{
    const float normal[3] = {-m[8], -m[9], -m[10]};
    const float tangent[4] = {m[0], m[1], m[2], -1.0f};
    do
    {
        float r[3];
        TransformPosition(m, begin, r);
        std::memcpy(destination, r, 12);
        destination += 12;
        if constexpr (Kind >= 1)
        {
            std::memcpy(destination, normal, 12);
            destination += 12;
        }
        if constexpr (Kind >= 2)
        {
            std::memcpy(destination, tangent, 16);
            destination += 16;
        }
        std::memcpy(destination, &color, 4);
        std::memcpy(destination + 4, begin + 12, 8);
        destination += 12;
        begin += 20;
    } while (begin < end);
}

void CopyMirrored(const float* matrix, uint32_t flags, float out[16])
{
    std::memcpy(out, matrix, 64);
    if (flags & kTransformMirrorX)
        for (int i = 0; i < 4; ++i)
            out[i] = -out[i];
    if (flags & kTransformMirrorY)
        for (int i = 4; i < 8; ++i)
            out[i] = -out[i];
}
} // namespace

const TransformPositionsKernel PositionTransformKernels[6] = {&PositionKernel<0>, &PositionKernel<1>, &PositionKernel<2>,
                                                              &PositionKernel<3>, &PositionKernel<4>, &PositionKernel<5>};

void TransformSpriteVertices(const uint8_t* begin, const uint8_t* end, const float* matrix, uint8_t* destination, uint32_t color)
{
    SpriteKernel<0>(begin, end, matrix, destination, color);
}

void TransformSpriteVerticesNormal(const uint8_t* begin, const uint8_t* end, const float* matrix, uint8_t* destination, uint32_t color)
{
    SpriteKernel<1>(begin, end, matrix, destination, color);
}

void TransformSpriteVerticesNormalTangent(const uint8_t* begin, const uint8_t* end, const float* matrix, uint8_t* destination, uint32_t color)
{
    SpriteKernel<2>(begin, end, matrix, destination, color);
}

TransformVerticesPath ChooseTransformVerticesPath(size_t sourceStride, const void* source, const void* extra, size_t extraStride, uint32_t extraBytes,
                                                  uint32_t flags)
{
    const bool extraInline = extra == nullptr || extraStride == sourceStride;
    (void)source;
    if ((flags & kTransformSpriteSign) && (flags & (kTransformNormals | kTransformTangents)) == 0 && sourceStride == 20 && extraBytes >= 8 &&
        extraBytes <= 11 && extraInline && (flags & kTransformColor) && !((flags & kTransformConstantTangent) && !(flags & kTransformConstantNormal)))
        return kTransformPathSprite;
    if (extraInline && extraBytes < 24 && flags == 0)
        return kTransformPathKernel;
    return kTransformPathPortable;
}

void TransformVerticesPortable(uint8_t* destination, const float* matrix, uint32_t vertexCount, const uint8_t* source, size_t sourceStride,
                               const uint8_t* extra, size_t extraStride, uint32_t extraBytes, uint64_t flagsAndColor)
{
    const uint32_t flags = static_cast<uint32_t>(flagsAndColor);
    const uint32_t color = static_cast<uint32_t>(flagsAndColor >> 32);
    float m[16];
    CopyMirrored(matrix, flags, m);
    Matrix4x4f full(m);
    Matrix3x3f normalMatrix(full);
    if (flags & kTransformNormalsInverseTranspose)
        normalMatrix.InvertTranspose();
    const float sign = (flags & kTransformSpriteSign) ? -1.0f : 1.0f;
    const float constantNormal[3] = {sign * m[8], sign * m[9], sign * m[10]};
    const float constantTangent[4] = {m[0], m[1], m[2], sign};
    const size_t tangentOffset = (flags & kTransformNormalBeforeTangent) ? 24 : 12;
    const uint32_t extraWords = extraBytes / 4;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* s = source + v * sourceStride;
        float r[3];
        TransformPosition(m, s, r);
        std::memcpy(destination, r, 12);
        destination += 12;
        if (flags & kTransformNormals)
        {
            Vector3f n;
            std::memcpy(&n, s + 12, 12);
            const Vector3f t = normalMatrix.MultiplyVector3(n);
            std::memcpy(destination, &t, 12);
            destination += 12;
        }
        if (flags & kTransformTangents)
        {
            float t[4];
            std::memcpy(t, s + tangentOffset, 16);
            const Vector3f x = Matrix3x3f(full).MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            const float out[4] = {x.x, x.y, x.z, t[3]};
            std::memcpy(destination, out, 16);
            destination += 16;
        }
        if (flags & kTransformConstantNormal)
        {
            std::memcpy(destination, constantNormal, 12);
            destination += 12;
        }
        if (flags & kTransformConstantTangent)
        {
            std::memcpy(destination, constantTangent, 16);
            destination += 16;
        }
        if (flags & kTransformColor)
        {
            std::memcpy(destination, &color, 4);
            destination += 4;
        }
        if (extra != nullptr && extraWords != 0)
        {
            std::memcpy(destination, extra + v * extraStride, 4 * extraWords);
            destination += 4 * extraWords;
        }
        if (flags & kTransformZeroPad)
        {
            std::memset(destination, 0, 8);
            destination += 8;
        }
    }
}

void TransformVertices(uint8_t* destination, const float* matrix, uint32_t vertexCount, const uint8_t* source, size_t sourceStride,
                       const uint8_t* extra, size_t extraStride, uint32_t extraBytes, uint64_t flagsAndColor)
{
    if (vertexCount == 0)
        return;
    const uint32_t flags = static_cast<uint32_t>(flagsAndColor);
    switch (ChooseTransformVerticesPath(sourceStride, source, extra, extraStride, extraBytes, flags))
    {
        case kTransformPathSprite:
        {
            float m[16];
            CopyMirrored(matrix, flags, m);
            const uint8_t* end = source + size_t(vertexCount) * 20;
            const uint32_t color = static_cast<uint32_t>(flagsAndColor >> 32);
            if ((flags & kTransformConstantNormal) && (flags & kTransformConstantTangent))
                TransformSpriteVerticesNormalTangent(source, end, m, destination, color);
            else if (flags & kTransformConstantNormal)
                TransformSpriteVerticesNormal(source, end, m, destination, color);
            else
                TransformSpriteVertices(source, end, m, destination, color);
            return;
        }
        case kTransformPathKernel:
            PositionTransformKernels[extraBytes / 4](source, source + size_t(vertexCount) * sourceStride, extra, matrix, destination, sourceStride);
            return;
        default:
            TransformVerticesPortable(destination, matrix, vertexCount, source, sourceStride, extra, extraStride, extraBytes, flagsAndColor);
            return;
    }
}
