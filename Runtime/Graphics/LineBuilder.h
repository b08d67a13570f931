#pragma once
// The triangle-strip geometry of line and trail renderers: a polyline turned into a strip of a
// width profile, colour gradient and texture-coordinate mode, with optional rounded corners and end
// caps. The strip is built in the x-y plane of a build space and every vertex is moved to the
// output space by a second matrix.

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct LineParameters;

struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LineVertex) == 24);

struct LitLineVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LitLineVertex) == 52);

// The internal point array and its per-point values (one temporary block per line).
struct LineBuildData
{
    int32_t cornerVertices = 0;
    int32_t capVertices = 0;
    int32_t count = 0; // entries E
    int32_t alignment = 0;
    bool loop = false;
    Vector4f* points = nullptr;
    float* segmentLengths = nullptr;
    float* widthRatios = nullptr;
    Vector2f* perpendiculars = nullptr;
    Vector2f* miters = nullptr; // E - 2 entries
};

// Vertices BuildLineGeometry writes (pointCount includes the closing point of a loop), in 64 bits:
// a script may ask for any count, and the callers compare it with their byte limit.
uint64_t GetLineVertexCount(int32_t pointCount, int32_t cornerVertices, int32_t capVertices, bool loop);

// The two matrices a build uses: points go to view space by the first, vertices back by the second.
struct LineViewFrame
{
    Matrix4x4f worldToView;
    Matrix4x4f viewToWorld;
};

// A camera's frame; an orthographic camera's view space is moved by its near clip distance.
LineViewFrame ComputeCameraLineFrame(const Matrix4x4f& worldToCamera, bool orthographic, float nearClip);
// The frame of a ribbon lying across the transform's Z axis, the eye at 1 + the largest half
// extent along -Z (lines) or +Z (trails).
LineViewFrame ComputeTransformZLineFrame(const Matrix4x4f& world, const Vector3f& halfExtents, bool trail);

// positions: pointCount entries for an open line, pointCount - 1 for a loop. widths: one factor
// per drawn point, or null for 1. writer advances by one vertex per emitted vertex.
void BuildLineGeometry(uint8_t*& writer, const LineParameters& parameters, const Matrix4x4f& buildMatrix, const Matrix4x4f& outputMatrix,
                       const Vector3f* positions, const float* widths, int32_t pointCount, bool loop, float depthOffsetFactor);

// Fills the build data's arrays (sized for data.count); returns the total length (at least 1e-6).
float PrepareLinePoints(LineBuildData& data, const Matrix4x4f& buildMatrix, const Vector3f* positions, float widthMultiplier);
void EmitLineVertex(uint8_t*& writer, const Matrix4x4f& outputMatrix, const Vector3f& point, ColorRGBA32 color, float u, float v);
void EmitLitLineVertex(uint8_t*& writer, const Matrix4x4f& outputMatrix, const Vector3f& point, ColorRGBA32 color, float u,
                       const Vector2f& direction, float v);
