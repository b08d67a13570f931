#pragma once
// Collider shapes that follow a sliced or tiled sprite renderer. A box or polygon collider's shape
// is authored for the sprite's natural size; here it is cut along the sprite's nine-slice grid and
// each piece is stretched or repeated over the tiles of its slice, exactly as the renderer lays out
// its mesh. Polygons run one job iteration per slice and a combine step; a box runs as one job.
// Callers complete the fence before reading the output.

#include <cstdint>
#include <vector>

#include "Runtime/2D/SpriteTiling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Vector2.h"

typedef std::vector<Vector2f> TiledPath;
typedef std::vector<TiledPath> TiledPaths;

struct ShapeTilingJobData
{
    SpriteSlice slices[9];
    TiledPaths regionPaths[9];  // the source shape cut into regions, relative to each region's origin
    SpriteTilingProperty property;
    TiledPaths* output = nullptr;
    float mergeDistance = 0.0025f;
    int32_t minPoints = 3;
    int32_t sliceCount = 0;
    TiledPaths regionOutput[9];
    bool boxMode = false;
};

// Appends the tiled paths of sourcePaths to output (minPoints 3 and merge distance 0.0025 from the
// polygon collider).
void ScheduleTiledPolygonShape(JobFence& fence, const SpriteTilingProperty& property, int32_t minPoints, const TiledPaths& sourcePaths,
                               TiledPaths& output, float mergeDistance);
// Replaces output with the tiled form of the box from lowerLeft to upperRight: one quad, or a grid
// of quads over the tiles.
void ScheduleTiledBoxShape(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& lowerLeft, const Vector2f& upperRight,
                           TiledPaths& output, float mergeDistance);

// Steps, exposed for tests.
namespace tiled_shapes
{
void SplitPathsIntoSliceRegions(const SpriteTilingProperty& property, const TiledPaths& source, TiledPaths regionPaths[9]);
void TileSliceShape(ShapeTilingJobData& data, int32_t sliceIndex);
} // namespace tiled_shapes
