// bench-deps: vivov_2d vivov_core
// Collider shapes of tiled sprites: cutting a round outline along the nine-slice grid, and tiling
// the centre piece over many continuous tiles (the work of one job iteration).

#include <benchmark/benchmark.h>

#include <cmath>

#include "Runtime/2D/TiledColliderShapes.h"

namespace
{
SpriteTilingProperty TiledProperty(float tiles)
{
    SpriteTilingProperty p;
    p.drawMode = kSpriteDrawModeTiled;
    p.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(1.0f, 1.0f);
    p.newSize = Vector2f(tiles, tiles);
    return p;
}

TiledPaths RoundOutline(int points)
{
    TiledPaths paths(1);
    for (int i = 0; i < points; ++i)
    {
        const float a = 6.2831855f * float(i) / float(points);
        paths[0].push_back(Vector2f(0.45f * std::cos(a), 0.45f * std::sin(a)));
    }
    return paths;
}

void BM_SplitIntoSliceRegions(benchmark::State& state)
{
    const SpriteTilingProperty p = TiledProperty(4.0f);
    const TiledPaths source = RoundOutline(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        TiledPaths regions[9];
        tiled_shapes::SplitPathsIntoSliceRegions(p, source, regions);
        benchmark::DoNotOptimize(regions[4].size());
    }
}
BENCHMARK(BM_SplitIntoSliceRegions)->Arg(16)->Arg(256);

void BM_TileCentreSlice(benchmark::State& state)
{
    ShapeTilingJobData data;
    data.property = TiledProperty(static_cast<float>(state.range(0)) + 0.5f);
    const Vector2f origin(-data.property.newSize.x * 0.5f, -data.property.newSize.y * 0.5f);
    ComputeNineSlices(data.property.border, origin, data.property.newSize, data.property.oldSize, data.slices, data.sliceCount);
    tiled_shapes::SplitPathsIntoSliceRegions(data.property, RoundOutline(64), data.regionPaths);
    int32_t centre = 0;
    for (int32_t i = 0; i < data.sliceCount; ++i)
        if (data.slices[i].index == 4)
            centre = i;
    for (auto _ : state)
    {
        data.regionOutput[4].clear();
        tiled_shapes::TileSliceShape(data, centre);
        benchmark::DoNotOptimize(data.regionOutput[4].size());
    }
}
BENCHMARK(BM_TileCentreSlice)->Arg(4)->Arg(32);
} // namespace
