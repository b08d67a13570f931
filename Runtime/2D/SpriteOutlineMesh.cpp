#include "Runtime/2D/SpriteOutlineMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Runtime/Geometry/SpriteOutline.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Reads the first mip level as 8-bit RGBA; false when the texture keeps no CPU pixels.
bool ReadTexturePixels(const Texture2D& texture, int32_t width, int32_t height, std::vector<uint8_t>& pixels)
{
    if (texture.GetImageData() == nullptr || width <= 0 || height <= 0)
        return false;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
    ImageView view(width, height, kTexFormatRGBA32, pixels.data());
    return texture.ExtractImage(view, 0, 0, kImageBlitCopy);
}

void WriteOutlineMesh(const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices, float ox, float oy, float pixelsPerUnit,
                      MeshGeometry& g)
{
    if (!indices.empty())
    {
        ResizeSpriteVertices(g, static_cast<uint32_t>(vertices.size()));
        ResizeSpriteIndices(g, static_cast<uint32_t>(indices.size()));
        VertexData& v = g.vertexData;
        uint8_t* position = v.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = v.GetChannelStride(kShaderChannelVertex);
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const Vector3f p((vertices[i].x - ox) / pixelsPerUnit, (vertices[i].y - oy) / pixelsPerUnit, 0.0f);
            std::memcpy(position + i * stride, &p, sizeof(p));
        }
        // Stored last index first, which turns the triangles' winding around.
        uint16_t* out = reinterpret_cast<uint16_t*>(g.indexBuffer.data());
        for (size_t i = 0; i < indices.size(); ++i)
            out[i] = indices[indices.size() - 1 - i];
    }
    g.subMeshes.clear();
    SubMesh s;
    s.indexCount = static_cast<uint32_t>(indices.size());
    s.vertexCount = indices.empty() ? 0u : static_cast<uint32_t>(vertices.size());
    s.topology = kPrimitiveTriangles;
    g.subMeshes.push_back(s);
}
} // namespace

void GenerateSpriteOutline(const SpriteOutlineRequest& request, SpriteOutlinePaths* outline, MeshGeometry* geometry, float* bounds,
                           Vector4f* uvTransform)
{
    const Texture2D* texture = request.texture;
    if (texture == nullptr)
        return;
    const int32_t textureWidth = texture->GetDataWidth(), textureHeight = texture->GetDataHeight();
    const SpriteRect& rect = request.rect;
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    const int32_t x0 = static_cast<int32_t>(std::floor(rect.x)), y0 = static_cast<int32_t>(std::floor(rect.y));
    const double x1d = std::ceil(double(rect.x) + rect.width), y1d = std::ceil(double(rect.y) + rect.height);
    // A rectangle may end one pixel past the texture (fractional rectangles); further is refused.
    if (x0 < 0 || y0 < 0 || x1d > textureWidth + 1.0 || y1d > textureHeight + 1.0)
        return;
    const int32_t x1 = std::min(static_cast<int32_t>(x1d), textureWidth), y1 = std::min(static_cast<int32_t>(y1d), textureHeight);
    const int32_t w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return;
    const float ox = float(w) / 2.0f + request.pivotOffset.x - (rect.x - float(x0));
    const float oy = float(h) / 2.0f + request.pivotOffset.y - (rect.y - float(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(request.pixelsPerUnit, rect.x + ox, request.pixelsPerUnit, rect.y + oy);

    // Paths in region pixels, each with its bounds clamped to the region.
    std::vector<SpriteOutline> records;
    if (outline != nullptr && !outline->empty())
    {
        for (const std::vector<Vector2f>& path : *outline)
        {
            SpriteOutline record;
            for (const Vector2f& q : path)
            {
                OutlinePoint p;
                p.position = Vector2f(q.x + float(w) / 2.0f, q.y + float(h) / 2.0f);
                record.points.push_back(p);
            }
            SetOutlineRect(record, w, h);
            records.push_back(std::move(record));
        }
    }
    else
    {
        std::vector<uint8_t> pixels;
        if (!ReadTexturePixels(*texture, textureWidth, textureHeight, pixels))
        {
            ErrorStringObject("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?",
                              texture->GetInstanceID());
            return;
        }
        std::vector<uint8_t> region(size_t(w) * size_t(h) * 4);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(region.data() + size_t(y) * w * 4, pixels.data() + (size_t(y0 + y) * textureWidth + x0) * 4, size_t(w) * 4);
        const int32_t extrude = std::clamp(request.extrude, 1, 32);
        const float tolerance = request.detail >= 0.0f ? 1.0f - std::min(request.detail, 1.0f) : request.detail;
        const uint8_t threshold = static_cast<uint8_t>(std::clamp(request.alphaTolerance, 0, 255));
        OutlineSet set;
        GenerateOutlines(region.data(), w, h, threshold, request.detectHoles, extrude, tolerance, 1.0f, set);
        for (size_t i = 0; i < set.outlines.size(); ++i)
        {
            SpriteOutline record;
            for (const Vector2f& q : GetOutlinePoints(set, static_cast<int>(i)))
            {
                OutlinePoint p;
                p.position = q;
                record.points.push_back(p);
            }
            record.width = w;
            record.height = h;
            std::memcpy(record.bounds, set.outlines[i].bounds, sizeof(record.bounds));
            records.push_back(std::move(record));
        }
        if (outline != nullptr)
        {
            outline->resize(records.size());
            for (size_t i = 0; i < records.size(); ++i)
            {
                std::vector<Vector2f>& path = (*outline)[i];
                path.clear();
                for (const OutlinePoint& p : records[i].points)
                    path.push_back(Vector2f(p.position.x - ox, p.position.y - oy));
            }
        }
    }

    if (geometry != nullptr)
    {
        SpriteOutlinePaths paths(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            for (const OutlinePoint& p : records[i].points)
                paths[i].push_back(p.position);
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        TriangulateOutlines(paths, vertices, indices, !request.fractionalVertices);
        WriteOutlineMesh(vertices, indices, ox, oy, request.pixelsPerUnit, *geometry);
    }

    if (bounds != nullptr)
    {
        if (records.empty())
        {
            bounds[0] = 0.0f;
            bounds[1] = 0.0f;
            bounds[2] = float(w);
            bounds[3] = float(h);
        }
        else
        {
            float mnx = records[0].bounds[0], mny = records[0].bounds[1], mxx = records[0].bounds[2], mxy = records[0].bounds[3];
            for (const SpriteOutline& r : records)
            {
                mnx = std::min(mnx, r.bounds[0]);
                mny = std::min(mny, r.bounds[1]);
                mxx = std::max(mxx, r.bounds[2]);
                mxy = std::max(mxy, r.bounds[3]);
            }
            bounds[0] = mnx;
            bounds[1] = mny;
            bounds[2] = mxx - mnx;
            bounds[3] = mxy - mny;
        }
    }
}

void GenerateMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t stride, uint32_t vertexCount,
                         std::vector<Vector2f>& out)
{
    out.clear();
    if (indices == nullptr || positions == nullptr)
        return;
    struct Edge
    {
        uint16_t a, b;
        int count;
    };
    // Edges in the order they were first met, each counted over the triangles that share it.
    std::vector<Edge> edges;
    std::unordered_map<uint32_t, size_t> byKey;
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint16_t v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        // Indices outside the vertices are outside input: such a triangle is skipped.
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = v[e], b = v[(e + 1) % 3];
            const uint32_t key = (uint32_t(std::min(a, b)) << 16) | std::max(a, b);
            auto found = byKey.find(key);
            if (found == byKey.end())
            {
                byKey.emplace(key, edges.size());
                edges.push_back(Edge{a, b, 1});
            }
            else
                ++edges[found->second].count;
        }
    }
    std::vector<Edge> boundary;
    for (const Edge& e : edges)
        if (e.count == 1)
            boundary.push_back(e);
    for (size_t i = 1; i < boundary.size(); ++i)
        for (size_t j = i; j < boundary.size(); ++j)
            if (boundary[j].a == boundary[i - 1].b)
            {
                std::swap(boundary[i], boundary[j]);
                break;
            }
    out.reserve(boundary.size());
    for (const Edge& e : boundary)
    {
        float p[2];
        std::memcpy(p, positions + size_t(e.a) * stride, sizeof(p));
        out.push_back(Vector2f(p[0], p[1]));
    }
}
