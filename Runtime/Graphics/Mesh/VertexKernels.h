#pragma once
// Vertex kernels for dynamic batching and sprites, and TransformVertices, which picks a kernel or
// the portable loops. Positions are transformed as column3 + column0 * x (one fused multiply-add),
// then + column1 * y and + column2 * z, each product rounded on its own; every path uses that order,
// so kernels and loops give the same bits. Nothing is written past the last destination vertex.

#include <cstddef>
#include <cstdint>

// k = 0..5 words of extra data per vertex, copied unchanged after the transformed position.
typedef void (*TransformPositionsKernel)(const uint8_t* begin, const uint8_t* end, const uint8_t* extra, const float* matrix, uint8_t* destination,
                                         size_t stride);
extern const TransformPositionsKernel PositionTransformKernels[6];

// Sprite vertices (position, uv: 20 bytes) to 24, 36 or 52-byte batch vertices.
void TransformSpriteVertices(const uint8_t* begin, const uint8_t* end, const float* matrix, uint8_t* destination, uint32_t color);
void TransformSpriteVerticesNormal(const uint8_t* begin, const uint8_t* end, const float* matrix, uint8_t* destination, uint32_t color);
void TransformSpriteVerticesNormalTangent(const uint8_t* begin, const uint8_t* end, const float* matrix, uint8_t* destination, uint32_t color);

enum TransformVerticesFlags : uint32_t
{
    kTransformNormals = 0x1,
    kTransformTangents = 0x2,
    kTransformNormalBeforeTangent = 0x4,
    kTransformConstantNormal = 0x8,
    kTransformColor = 0x10,
    kTransformZeroPad = 0x20,
    kTransformConstantTangent = 0x40,
    kTransformNormalsInverseTranspose = 0x80,
    kTransformSpriteSign = 0x100,
    kTransformMirrorX = 0x200,
    kTransformMirrorY = 0x400,
};

// Which path TransformVertices takes (tests).
enum TransformVerticesPath
{
    kTransformPathSprite,
    kTransformPathKernel,
    kTransformPathPortable,
};
TransformVerticesPath ChooseTransformVerticesPath(size_t sourceStride, const void* source, const void* extra, size_t extraStride, uint32_t extraBytes,
                                                  uint32_t flags);

// flags: the bits above in the low half, the colour word in the high half. The source has a
// position (Float x3) at byte 0, a normal at 12, a tangent at 12 or 24; extra holds extraBytes per
// vertex, extraStride apart. At least one vertex.
void TransformVertices(uint8_t* destination, const float* matrix, uint32_t vertexCount, const uint8_t* source, size_t sourceStride,
                       const uint8_t* extra, size_t extraStride, uint32_t extraBytes, uint64_t flags);
// The portable loops alone (the same arithmetic as the kernels).
void TransformVerticesPortable(uint8_t* destination, const float* matrix, uint32_t vertexCount, const uint8_t* source, size_t sourceStride,
                               const uint8_t* extra, size_t extraStride, uint32_t extraBytes, uint64_t flags);
