#pragma once
// Nine-slice and tiled sprite meshes. A sprite renderer in Sliced or Tiled mode draws a mesh built
// from the sprite's rectangle and its four borders: up to nine slices laid out to cover the
// renderer's size, each stretched once (Sliced) or repeated as tiles (Tiled: Continuous keeps the
// tile's source size and closes with a partial tile, Adaptive stretches a whole number of tiles).
// The layout, counts and sizing run on the main thread (GenerateNineSliceMesh); the vertices and
// indices are written by a job (ScheduleNineSliceFill) completed through the renderer's fence.

#include <cstdint>

#include "Runtime/2D/SpriteTilingProperty.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Sprite;
struct MeshGeometry;

enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

enum SpriteTileMode : int32_t
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1,
};

struct SpriteSlice
{
    int32_t index = 0; // 3 x row + column, row 0 bottom, column 0 left
    Vector2f sourcePosition{0, 0};
    Vector2f sourceSize{0, 0};
    Vector2f position{0, 0};
    Vector2f size{0, 0};
};

struct NineSliceJobData
{
    MeshGeometry* geometry = nullptr; // one counted reference while set
    SpriteSlice slices[9];
    float uvRect[4] = {0, 0, 0, 0}; // uMin, vMin, uMax, vMax
    Vector2f spriteSize{0, 0};
    float adaptiveThreshold = 0.0f;
    int32_t drawMode = 0;
    int32_t sliceCount = 0;
    bool adaptive = false;
};

// Layout limits of one generated mesh.
inline constexpr int32_t kNineSliceMaxVertices = 65534;
inline constexpr int32_t kNineSliceMaxIndices = 196604;

// The tile-count rule for one axis of one slice: the count (fractional in Continuous mode) and the
// extent of one tile.
void GetSliceTileCount(float size, float sourceSize, int32_t drawMode, bool adaptive, float adaptiveThreshold, float& count, float& tileExtent);

void ComputeNineSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize, SpriteSlice* slices,
                       int32_t& sliceCount);
void CountTiledGeometry(float adaptiveThreshold, int32_t drawMode, bool adaptive, const SpriteSlice* slices, int32_t sliceCount, int32_t& vertexCount,
                        int32_t& indexCount);
// Takes over the caller's reference to geometry. True: the geometry is sized and jobData holds the
// reference; a fill must be scheduled. False: a fallback quad was written, no reference is kept.
bool GenerateNineSliceMesh(MeshGeometry& geometry, const Vector2f& size, int32_t drawMode, bool adaptive, const Sprite& sprite, NineSliceJobData& jobData,
                           float adaptiveThreshold);
// Copies jobData (with its reference) into job memory and schedules the fill on the fence; the
// geometry gets its single submesh.
bool ScheduleNineSliceFill(JobFence& fence, int32_t drawMode, NineSliceJobData& jobData);
// Writes the vertices and indices of the layout (what the job runs).
void FillNineSliceGeometry(const NineSliceJobData& data);
