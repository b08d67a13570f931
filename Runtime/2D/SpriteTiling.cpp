#include "Runtime/2D/SpriteTiling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

bool SpriteTilingProperty::operator==(const SpriteTilingProperty& o) const
{
    return border.x == o.border.x && border.y == o.border.y && border.z == o.border.z && border.w == o.border.w && pivot.x == o.pivot.x &&
           pivot.y == o.pivot.y && oldSize.x == o.oldSize.x && oldSize.y == o.oldSize.y && newSize.x == o.newSize.x && newSize.y == o.newSize.y &&
           drawMode == o.drawMode && adaptiveTiling == o.adaptiveTiling && std::fabs(adaptiveTilingThreshold - o.adaptiveTilingThreshold) <= 1e-6f;
}

namespace
{
// Counts beyond this cannot fit any mesh; clamping keeps the float-to-int conversions defined for
// huge sizes set by scripts or tweens.
constexpr float kTileCountClamp = 1.0e7f;

void WholeTileCounts(const SpriteSlice& s, int32_t drawMode, bool adaptive, float threshold, float& cx, float& cy)
{
    float ex, ey;
    GetSliceTileCount(s.size.x, s.sourceSize.x, drawMode, adaptive, threshold, cx, ex);
    GetSliceTileCount(s.size.y, s.sourceSize.y, drawMode, adaptive, threshold, cy, ey);
    cx = std::min(std::ceil(cx), kTileCountClamp);
    cy = std::min(std::ceil(cy), kTileCountClamp);
}

void WriteQuadSubMesh(MeshGeometry& g, uint32_t indexCount, uint32_t vertexCount)
{
    g.subMeshes.clear();
    SubMesh s;
    s.indexCount = indexCount;
    s.vertexCount = vertexCount;
    s.topology = kPrimitiveTriangles;
    g.subMeshes.push_back(s);
}

void NineSliceFillJob(void* userData)
{
    NineSliceJobData* copy = static_cast<NineSliceJobData*>(userData);
    FillNineSliceGeometry(*copy);
    if (copy->geometry != nullptr)
        copy->geometry->Release();
    VIVOV_FREE(kMemTempJobAlloc, copy);
}

// Texture coordinates of a sprite-local point through the sprite's UV generator.
Vector2f SpriteLocalToUV(const Sprite& sprite, const Vector3f& point)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Texture2D* texture = rd.texture;
    float uv[2] = {0.0f, 0.0f};
    if (texture != nullptr)
        GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uv), 8, reinterpret_cast<uint8_t*>(uv) + 8, reinterpret_cast<const uint8_t*>(&point), 12, *texture,
                          sprite.GetPivot(), sprite.GetRect(), rd.uvTransform, rd.textureRect, rd.downscaleMultiplier, rd.textureRectOffset,
                          rd.GetPlacementRotation());
    return Vector2f(uv[0], uv[1]);
}
} // namespace

void GetSliceTileCount(float size, float sourceSize, int32_t drawMode, bool adaptive, float adaptiveThreshold, float& count, float& tileExtent)
{
    if (drawMode != kSpriteDrawModeTiled)
    {
        count = 1.0f;
        tileExtent = size;
        return;
    }
    const float n = std::min(size / sourceSize, kTileCountClamp);
    if (adaptive)
    {
        const float f = std::floor(n);
        count = std::max(1.0f, (n - f) > sourceSize * adaptiveThreshold ? f + 1.0f : f);
        tileExtent = size / count;
        return;
    }
    count = n;
    tileExtent = sourceSize;
}

void ComputeNineSlices(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize, SpriteSlice* slices,
                       int32_t& sliceCount)
{
    const float L = border.x, B = border.y, R = border.z, T = border.w;
    const float ax = std::fabs(size.x), ay = std::fabs(size.y);
    const float scaleX = L + R > ax ? ax / (L + R) : 1.0f;
    const float scaleY = B + T > ay ? ay / (B + T) : 1.0f;
    const float columns[3][2] = {{L, L * scaleX}, {spriteSize.x - (L + R), ax - (L + R)}, {R, R * scaleX}};
    const float rows[3][2] = {{B, B * scaleY}, {spriteSize.y - (B + T), ay - (B + T)}, {T, T * scaleY}};
    sliceCount = 0;
    float rowSource = 0.0f, rowDest = 0.0f;
    for (int r = 0; r < 3; ++r)
    {
        const bool rowValid = rows[r][0] > 0.0f && rows[r][1] > 0.0f;
        if (rowValid)
        {
            float colSource = 0.0f, colDest = 0.0f;
            for (int c = 0; c < 3; ++c)
            {
                const bool colValid = columns[c][0] > 0.0f && columns[c][1] > 0.0f;
                if (colValid)
                {
                    SpriteSlice& s = slices[sliceCount++];
                    s.index = 3 * r + c;
                    s.sourcePosition = Vector2f(colSource, rowSource);
                    s.sourceSize = Vector2f(columns[c][0], rows[r][0]);
                    s.position = Vector2f(origin.x + colDest + (size.x < 0.0f ? size.x : 0.0f), origin.y + rowDest + (size.y < 0.0f ? size.y : 0.0f));
                    s.size = Vector2f(columns[c][1], rows[r][1]);
                }
                colSource += std::max(columns[c][0], 0.0f);
                colDest += std::max(columns[c][1], 0.0f);
            }
        }
        rowSource += std::max(rows[r][0], 0.0f);
        rowDest += std::max(rows[r][1], 0.0f);
    }
}

void CountTiledGeometry(float adaptiveThreshold, int32_t drawMode, bool adaptive, const SpriteSlice* slices, int32_t sliceCount, int32_t& vertexCount,
                        int32_t& indexCount)
{
    // Accumulated in floating point, truncated after each slice; the clamp keeps the conversion
    // defined for layouts far beyond the limits.
    float v = 0.0f, i = 0.0f;
    for (int32_t k = 0; k < sliceCount; ++k)
    {
        if (drawMode == kSpriteDrawModeTiled)
        {
            float cx, cy;
            WholeTileCounts(slices[k], drawMode, adaptive, adaptiveThreshold, cx, cy);
            v = std::trunc(std::min(v + 4.0f * cx * cy, 1.0e9f));
            i = std::trunc(std::min(i + 6.0f * cx * cy, 1.0e9f));
        }
        else
        {
            v += 4.0f;
            i += 6.0f;
        }
    }
    vertexCount = static_cast<int32_t>(v);
    indexCount = static_cast<int32_t>(i);
}

bool GenerateNineSliceMesh(MeshGeometry& geometry, const Vector2f& size, int32_t drawMode, bool adaptive, const Sprite& sprite, NineSliceJobData& jobData,
                           float adaptiveThreshold)
{
    const float ppu = sprite.GetPixelsToUnits();
    const float k = ppu != 0.0f ? 1.0f / ppu : 0.0f;
    const Vector4f& b = sprite.GetBorder();
    const Vector4f border(b.x * k, b.y * k, b.z * k, b.w * k);
    const SpriteRect& rect = sprite.GetRect();
    jobData.spriteSize = Vector2f(rect.width * k, rect.height * k);
    const Vector2f& pivot = sprite.GetPivot();
    const Vector2f origin(-pivot.x * size.x, -pivot.y * size.y);
    ComputeNineSlices(border, origin, size, jobData.spriteSize, jobData.slices, jobData.sliceCount);
    jobData.adaptiveThreshold = adaptiveThreshold;
    jobData.adaptive = adaptive;
    int32_t vertexCount = 0, indexCount = 0;
    CountTiledGeometry(adaptiveThreshold, drawMode, adaptive, jobData.slices, jobData.sliceCount, vertexCount, indexCount);

    const Vector2f uvMin = SpriteLocalToUV(sprite, Vector3f(-rect.width * pivot.x * k, -rect.height * pivot.y * k, 0.0f));
    const Vector2f uvMax = SpriteLocalToUV(sprite, Vector3f(rect.width * (1.0f - pivot.x) * k, rect.height * (1.0f - pivot.y) * k, 0.0f));

    if (vertexCount < 1 || vertexCount > kNineSliceMaxVertices || indexCount < 1 || indexCount > kNineSliceMaxIndices)
    {
        if (vertexCount != 0 && indexCount != 0)
            ErrorString(FormatString("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices", vertexCount,
                                     indexCount)
                            .c_str());
        ResizeSpriteVertices(geometry, 4);
        ResizeSpriteIndices(geometry, 6);
        VertexData& v = geometry.vertexData;
        const Vector3f positions[4] = {Vector3f(origin.x, origin.y, 0), Vector3f(origin.x, origin.y + size.y, 0),
                                       Vector3f(origin.x + size.x, origin.y + size.y, 0), Vector3f(origin.x + size.x, origin.y, 0)};
        const Vector2f uvs[4] = {uvMin, Vector2f(uvMin.x, uvMax.y), uvMax, Vector2f(uvMax.x, uvMin.y)};
        for (uint32_t i = 0; i < 4; ++i)
        {
            std::memcpy(v.GetChannelDataPtr(kShaderChannelVertex) + i * v.GetChannelStride(kShaderChannelVertex), &positions[i], sizeof(Vector3f));
            std::memcpy(v.GetChannelDataPtr(kShaderChannelTexCoord0) + i * v.GetChannelStride(kShaderChannelTexCoord0), &uvs[i], sizeof(Vector2f));
        }
        static const uint16_t kQuad[6] = {0, 1, 3, 1, 2, 3};
        std::memcpy(geometry.indexBuffer.data(), kQuad, sizeof(kQuad));
        WriteQuadSubMesh(geometry, 6, 4);
        geometry.Release();
        return false;
    }
    jobData.uvRect[0] = uvMin.x;
    jobData.uvRect[1] = uvMin.y;
    jobData.uvRect[2] = uvMax.x;
    jobData.uvRect[3] = uvMax.y;
    jobData.geometry = &geometry;
    ResizeSpriteVertices(geometry, static_cast<uint32_t>(vertexCount));
    ResizeSpriteIndices(geometry, static_cast<uint32_t>(indexCount));
    return true;
}

bool ScheduleNineSliceFill(JobFence& fence, int32_t drawMode, NineSliceJobData& jobData)
{
    NineSliceJobData* copy = static_cast<NineSliceJobData*>(VIVOV_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(NineSliceJobData), 16));
    new (copy) NineSliceJobData(jobData);
    copy->drawMode = drawMode;
    // The reference travels with the copy; the renderer's job data no longer holds it.
    jobData.geometry = nullptr;
    if (copy->geometry != nullptr)
    {
        MeshGeometry& g = *copy->geometry;
        WriteQuadSubMesh(g, static_cast<uint32_t>(g.indexBuffer.size() / 2), g.vertexData.GetVertexCount());
    }
    if (GetJobQueue() != nullptr)
        ScheduleJob(fence, &NineSliceFillJob, copy, 0);
    else
        NineSliceFillJob(copy);
    return true;
}

void FillNineSliceGeometry(const NineSliceJobData& data)
{
    if (data.geometry == nullptr)
        return;
    MeshGeometry& g = *data.geometry;
    VertexData& v = g.vertexData;
    if (v.GetDataPtr() == nullptr || !v.HasChannel(kShaderChannelVertex) || !v.HasChannel(kShaderChannelTexCoord0))
        return;
    uint8_t* positions = v.GetChannelDataPtr(kShaderChannelVertex);
    const uint32_t posStride = v.GetChannelStride(kShaderChannelVertex);
    uint8_t* uvs = v.GetChannelDataPtr(kShaderChannelTexCoord0);
    const uint32_t uvStride = v.GetChannelStride(kShaderChannelTexCoord0);
    uint16_t* indices = reinterpret_cast<uint16_t*>(g.indexBuffer.data());
    const int64_t allocV = v.GetVertexCount();
    const int64_t allocI = static_cast<int64_t>(g.indexBuffer.size() / (g.indexFormat == kIndexFormat32 ? 4 : 2));
    const float uMin = data.uvRect[0], vMin = data.uvRect[1];
    const float du = data.uvRect[2] - uMin, dv = data.uvRect[3] - vMin;
    const float W = data.spriteSize.x, H = data.spriteSize.y;
    int64_t t = 0, j = 0;
    for (int32_t k = 0; k < data.sliceCount; ++k)
    {
        const SpriteSlice& s = data.slices[k];
        float cx, cy, ex, ey;
        GetSliceTileCount(s.size.x, s.sourceSize.x, data.drawMode, data.adaptive, data.adaptiveThreshold, cx, ex);
        GetSliceTileCount(s.size.y, s.sourceSize.y, data.drawMode, data.adaptive, data.adaptiveThreshold, cy, ey);
        const int64_t wholeX = static_cast<int64_t>(std::ceil(cx)), wholeY = static_cast<int64_t>(std::ceil(cy));
        if (t + 4 * wholeX * wholeY > allocV || j + 6 * wholeX * wholeY > allocI)
        {
            ErrorString(FormatString("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", static_cast<int>(allocV), static_cast<int>(allocI),
                                     static_cast<int>(t + 4 * wholeX * wholeY), static_cast<int>(j + 6 * wholeX * wholeY))
                            .c_str());
            return;
        }
        const float ua = uMin + du * s.sourcePosition.x / W, va = vMin + dv * s.sourcePosition.y / H;
        const float ub = uMin + du * (s.sourcePosition.x + s.sourceSize.x) / W, vb = vMin + dv * (s.sourcePosition.y + s.sourceSize.y) / H;
        for (int64_t r = 0; static_cast<float>(r) < cy; ++r)
        {
            const float fy = cy - static_cast<float>(r) > 1.0f || data.adaptive ? 1.0f : cy - static_cast<float>(r);
            const float vTop = vb * fy + va * (1.0f - fy);
            for (int64_t q = 0; static_cast<float>(q) < cx; ++q)
            {
                const float fx = cx - static_cast<float>(q) > 1.0f || data.adaptive ? 1.0f : cx - static_cast<float>(q);
                const float uRight = ub * fx + ua * (1.0f - fx);
                const float x0 = s.position.x + static_cast<float>(q) * ex, x1 = s.position.x + (static_cast<float>(q) + fx) * ex;
                const float y0 = s.position.y + static_cast<float>(r) * ey, y1 = s.position.y + (static_cast<float>(r) + fy) * ey;
                const float quad[4][5] = {{x0, y0, 0, ua, va}, {x1, y0, 0, uRight, va}, {x1, y1, 0, uRight, vTop}, {x0, y1, 0, ua, vTop}};
                for (int e = 0; e < 4; ++e)
                {
                    std::memcpy(positions + (t + e) * posStride, quad[e], 12);
                    std::memcpy(uvs + (t + e) * uvStride, quad[e] + 3, 8);
                }
                const uint16_t b = static_cast<uint16_t>(t);
                const uint16_t six[6] = {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), b, static_cast<uint16_t>(b + 3),
                                         static_cast<uint16_t>(b + 2)};
                std::memcpy(indices + j, six, sizeof(six));
                t += 4;
                j += 6;
            }
        }
    }
}
