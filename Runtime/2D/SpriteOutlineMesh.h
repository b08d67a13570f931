#pragma once
// Outlines of a sprite's opaque pixels placed in sprite space, and the tight mesh made from them.
// The tracing, simplification and triangulation are the geometry library's (SpriteOutline.h);
// this unit decides which texture region is read, how its pixels are fetched, which parameters the
// tracer gets and where the results land. Also recovers the boundary loop of a triangle list (the
// physics outline of a polygon sprite).

#include <cstdint>
#include <vector>

#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

typedef std::vector<std::vector<Vector2f> > SpriteOutlinePaths;

struct SpriteOutlineRequest
{
    Texture2D* texture = nullptr;
    SpriteRect rect;                   // in texture pixels
    Vector2f pivotOffset{0.0f, 0.0f};  // pivot from the rectangle's centre, in pixels
    int32_t alphaTolerance = 0;        // opaque when alpha is above this
    bool detectHoles = true;
    int32_t extrude = 1;               // clamped to 1 ... 32; 0 means 1
    int32_t simplifyMethod = 1;
    bool fractionalVertices = false;   // false rounds mesh vertices to whole pixels
    float pixelsPerUnit = 100.0f;
    float detail = -1.0f;              // 0 ... 1 share of points kept; negative = automatic
};

// Every output is optional (null = not wanted).
//  outline: holding paths (pixels from the rectangle's centre), they are used instead of tracing
//           and left as they are; empty, it receives the traced paths in pixels from the pivot.
//  geometry: receives the tight mesh (positions in units from the pivot, one submesh).
//  bounds: x, y, width, height of the paths in region pixels.
//  uvTransform: (pixels per unit, pivot x in texture pixels, pixels per unit, pivot y).
// A missing texture or a rectangle outside the texture writes nothing; unreadable pixels log an
// error and write only the uv transform.
void GenerateSpriteOutline(const SpriteOutlineRequest& request, SpriteOutlinePaths* outline, MeshGeometry* geometry, float* bounds,
                           Vector4f* uvTransform);

// One boundary loop of a triangle list: the x and y of each boundary edge's first vertex, chained
// edge to edge. positions points at the first vertex's position; stride is in bytes.
void GenerateMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t stride, uint32_t vertexCount,
                         std::vector<Vector2f>& out);
