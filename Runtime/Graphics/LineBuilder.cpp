// vivov: own unit
// Line strip construction. The build space's x-y plane carries the strip: every point gets a 2D
// perpendicular, every joint a miter offset (for half-width 1), and the emitters place vertex
// pairs at plus and minus those offsets, or fans for rounded corners and caps.

#include "Runtime/Graphics/LineBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/ParticleSystem/LineParameters.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

Vector2f Add(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
Vector2f Sub(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
Vector2f Scale(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
float LengthSq(const Vector2f& a) { return a.x * a.x + a.y * a.y; }
Vector2f Normalize2(const Vector2f& a)
{
    const float l = std::sqrt(LengthSq(a));
    return l > 0.0f ? Scale(a, 1.0f / l) : a;
}
Vector2f Rotate(const Vector2f& a, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2f(a.x * c - a.y * s, a.x * s + a.y * c);
}
Vector4f Sub4(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
float LengthSq4(const Vector4f& a) { return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w; }
float SafeSlope(const Vector2f& a)
{
    const float s = -a.x / a.y;
    if (std::isnan(s))
        return 0.0f;
    return std::clamp(s, -1e5f, 1e5f);
}
Vector2f XY(const Vector4f& p) { return Vector2f(p.x, p.y); }

// One drawn point: its colour, u and half width, and where its vertices go.
struct PointEmitter
{
    uint8_t*& writer;
    const Matrix4x4f& output;
    const LineBuildData& data;
    bool lit;

    void Vertex(const Vector2f& xy, float z, ColorRGBA32 color, float u, float v, const Vector2f& direction)
    {
        const Vector3f p(xy.x, xy.y, z);
        if (lit)
            EmitLitLineVertex(writer, output, p, color, u, direction, v);
        else
            EmitLineVertex(writer, output, p, color, u, v);
    }

    void Cap(const Vector4f& P, const Vector2f& d, float h, bool endCap, ColorRGBA32 color, float u)
    {
        const int32_t n = data.capVertices;
        const float step = kPi / static_cast<float>(n + 1);
        const float alpha = endCap == (P.z > 0.0f) ? step : -step;
        for (int32_t k = 0; k <= n + 1; ++k)
        {
            const Vector2f rim = Add(XY(P), Scale(Rotate(d, static_cast<float>(k) * alpha), h));
            const float rimV = static_cast<float>(k) / static_cast<float>(n + 1);
            if (alpha > 0.0f)
            {
                Vertex(rim, P.z, color, u, rimV, d);
                Vertex(XY(P), P.z, color, u, 0.5f, d);
            }
            else
            {
                Vertex(XY(P), P.z, color, u, 0.5f, d);
                Vertex(rim, P.z, color, u, rimV, d);
            }
        }
    }

    void Corner(int32_t i, const Vector4f& P, float h, ColorRGBA32 color, float u, bool onlyLastPair)
    {
        const Vector2f& from = data.perpendiculars[i];
        const Vector2f& to = data.perpendiculars[i + 1];
        float theta = std::atan2(to.y, to.x) - std::atan2(from.y, from.x);
        if (theta < -kPi)
            theta += 2.0f * kPi;
        else if (theta > kPi)
            theta -= 2.0f * kPi;
        float sigma = theta >= 0.0f ? -1.0f : 1.0f;
        if (P.z > 0.0f)
            sigma = -sigma;
        const Vector2f inner = Add(XY(P), Scale(data.miters[i - 1], sigma * h));
        const int32_t n = data.cornerVertices;
        for (int32_t j = onlyLastPair ? n : 0; j <= n; ++j)
        {
            const float phi = static_cast<float>(j) * theta / static_cast<float>(n);
            const Vector2f outer = Add(inner, Scale(Rotate(from, phi), sigma * 2.0f * h));
            if (sigma < 0.0f)
            {
                Vertex(outer, P.z, color, u, 1.0f, Sub(inner, outer));
                Vertex(inner, P.z, color, u, 0.0f, Sub(inner, outer));
            }
            else
            {
                Vertex(inner, P.z, color, u, 1.0f, Sub(outer, inner));
                Vertex(outer, P.z, color, u, 0.0f, Sub(outer, inner));
            }
        }
    }

    void Point(int32_t i, const Vector4f& P, float h, ColorRGBA32 color, float u, bool firstDrawn)
    {
        const int32_t c = data.count - 1;
        const Vector2f& d = data.perpendiculars[std::min(c, i + 1)];
        if (i > 0 && i < c)
        {
            if (data.cornerVertices > 0)
                return Corner(i, P, h, color, u, data.loop && firstDrawn);
            const Vector2f m = Scale(data.miters[i - 1], h);
            Vertex(Add(XY(P), m), P.z, color, u, 1.0f, d);
            Vertex(Sub(XY(P), m), P.z, color, u, 0.0f, d);
            return;
        }
        const bool caps = !data.loop && data.capVertices > 0;
        if (i == 0 && caps)
            Cap(P, d, h, false, color, u);
        Vertex(Sub(XY(P), Scale(d, h)), P.z, color, u, 1.0f, d);
        Vertex(Add(XY(P), Scale(d, h)), P.z, color, u, 0.0f, d);
        if (i == c && caps)
            Cap(P, d, h, true, color, u);
    }
};
} // namespace

uint64_t GetLineVertexCount(int32_t pointCount, int32_t cornerVertices, int32_t capVertices, bool loop)
{
    if (pointCount < 2)
        return 0;
    const uint64_t p = static_cast<uint64_t>(pointCount);
    uint64_t n = 2u * p + 2u * static_cast<uint64_t>(std::max(0, cornerVertices)) * (p + (loop ? 1u : 0u) - 2u);
    if (!loop && capVertices > 0)
        n += 4u * static_cast<uint64_t>(capVertices) + 8u;
    return n;
}

LineViewFrame ComputeCameraLineFrame(const Matrix4x4f& worldToCamera, bool orthographic, float nearClip)
{
    LineViewFrame frame;
    frame.worldToView = worldToCamera;
    if (orthographic)
    {
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(0.0f, 0.0f, nearClip));
        shift *= worldToCamera;
        frame.worldToView = shift;
    }
    if (!InvertMatrix3DAffine(frame.worldToView, frame.viewToWorld))
        frame.viewToWorld.SetIdentity();
    return frame;
}

LineViewFrame ComputeTransformZLineFrame(const Matrix4x4f& world, const Vector3f& halfExtents, bool trail)
{
    const Vector3f X = world.GetColumn3(0), Y = world.GetColumn3(1), Z = world.GetColumn3(2), T = world.GetPosition();
    const float D = std::max(halfExtents.x, std::max(halfExtents.y, halfExtents.z));
    const Vector3f W = trail ? Z : Vector3f(-Z.x, -Z.y, -Z.z);
    const float reach = trail ? 1.0f + D : -(1.0f + D);
    const Vector3f E(T.x + Z.x * reach, T.y + Z.y * reach, T.z + Z.z * reach);
    LineViewFrame frame;
    frame.viewToWorld.SetIdentity();
    const Vector3f columns[4] = {X, Y, W, E};
    for (int c = 0; c < 4; ++c)
    {
        frame.viewToWorld.Get(0, c) = columns[c].x;
        frame.viewToWorld.Get(1, c) = columns[c].y;
        frame.viewToWorld.Get(2, c) = columns[c].z;
    }
    auto lengthSq = [](const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
    const float meanSq = (lengthSq(X) + lengthSq(Y) + lengthSq(W)) / 3.0f;
    // A collapsed transform draws nothing sensible: every point goes to the origin.
    if (meanSq < 1e-30f || !InvertMatrix4x4Full(frame.viewToWorld, frame.worldToView))
        frame.worldToView.SetZero();
    return frame;
}

void EmitLineVertex(uint8_t*& writer, const Matrix4x4f& outputMatrix, const Vector3f& point, ColorRGBA32 color, float u, float v)
{
    LineVertex vertex;
    vertex.position = outputMatrix.MultiplyPoint3(point);
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    std::memcpy(writer, &vertex, sizeof(vertex));
    writer += sizeof(vertex);
}

void EmitLitLineVertex(uint8_t*& writer, const Matrix4x4f& outputMatrix, const Vector3f& point, ColorRGBA32 color, float u,
                       const Vector2f& direction, float v)
{
    LitLineVertex vertex;
    vertex.position = outputMatrix.MultiplyPoint3(point);
    vertex.normal = outputMatrix.GetColumn3(2);
    const Vector3f c0 = outputMatrix.GetColumn3(0), c1 = outputMatrix.GetColumn3(1);
    vertex.tangent = Vector4f(c0.x * direction.y - c1.x * direction.x, c0.y * direction.y - c1.y * direction.x,
                              c0.z * direction.y - c1.z * direction.x, 1.0f);
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    std::memcpy(writer, &vertex, sizeof(vertex));
    writer += sizeof(vertex);
}

float PrepareLinePoints(LineBuildData& data, const Matrix4x4f& buildMatrix, const Vector3f* positions, float widthMultiplier)
{
    const int32_t E = data.count;
    Vector4f* P = data.points;
    if (data.loop)
    {
        const int32_t n = E - 3;
        for (int32_t k = 0; k < n; ++k)
            P[k + 1] = buildMatrix.MultiplyVector4(Vector4f(positions[k], 1.0f));
        P[0] = P[n];
        P[n + 1] = P[1];
        P[n + 2] = P[n >= 2 ? 2 : 1];
    }
    else
        for (int32_t k = 0; k < E; ++k)
            P[k] = buildMatrix.MultiplyVector4(Vector4f(positions[k], 1.0f));

    float total = 0.0f;
    bool haveLast = false;
    Vector4f last(1.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < E; ++i)
    {
        const int32_t j = std::max(i, 1);
        Vector4f D = Sub4(P[j - 1], P[j]);
        const float L = std::sqrt(LengthSq4(D));
        const bool zeroLength = data.loop ? (i <= 1 || i == E - 1) : i == 0;
        data.segmentLengths[i] = zeroLength ? 0.0f : L;
        total += data.segmentLengths[i];
        data.widthRatios[i] = std::sqrt(D.x * D.x + D.y * D.y) / (2.0f * widthMultiplier);
        if (L * L < 1e-6f)
        {
            bool found = false;
            if (j < E - 1)
            {
                const Vector4f next = Sub4(P[j], P[j + 1]);
                if (LengthSq4(next) >= 1e-6f)
                {
                    D = next;
                    found = true;
                }
            }
            if (!found)
                D = haveLast ? last : Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            else
                last = D, haveLast = true;
        }
        else
            last = D, haveLast = true;

        Vector2f perp;
        if (data.alignment == 0)
        {
            auto away = [](float c) { return std::copysign(std::max(std::fabs(c), 0.01f), c); };
            const Vector4f V(away(P[i].x), away(P[i].y), away(P[i].z), away(P[i].w));
            perp = Vector2f(V.y * D.z - V.z * D.y, V.z * D.x - V.x * D.z);
        }
        else
            perp = Vector2f(D.y, -D.x);
        data.perpendiculars[i] = Normalize2(perp);

        if (i >= 1 && L < 2.0f * widthMultiplier && (!data.loop || i < E - 2))
        {
            Vector2f& a = data.perpendiculars[i - 1];
            Vector2f& b = data.perpendiculars[i];
            const Vector2f mid = Scale(Add(a, b), 0.5f);
            const float k = 2.0f * std::max(data.widthRatios[i] - 0.5f, 0.0f);
            const Vector2f blendA = Add(mid, Scale(Sub(a, mid), k));
            const Vector2f blendB = Add(mid, Scale(Sub(b, mid), k));
            if (LengthSq(blendA) > 1e-30f)
                a = Normalize2(blendA);
            if (LengthSq(blendB) > 1e-30f)
                b = Normalize2(blendB);
        }
    }

    for (int32_t i = 0; i + 2 < E; ++i)
    {
        const Vector2f a = data.perpendiculars[i + 1];
        const Vector2f b = data.perpendiculars[i + 2];
        const float limit = std::max(1.0f, 3.0f * std::clamp(data.widthRatios[i], 0.0f, 1.0f));
        const float sA = SafeSlope(a), sB = SafeSlope(b);
        Vector2f miter;
        if (std::fabs(sA - sB) < 1e-5f)
            miter = Scale(a, -1.0f);
        else
        {
            // The offset edges of both segments at half-width 1: through -a and -b along their slopes.
            const float x = (a.y - b.y + sB * b.x - sA * a.x) / (sA - sB);
            const Vector2f X(x, -a.y + sA * (x + a.x));
            const float fade = std::min(std::clamp(50.0f * LengthSq(Sub(b, a)), 0.0f, 1.0f),
                                        std::clamp(50.0f * LengthSq(Add(b, a)), 0.0f, 1.0f));
            miter = Sub(Scale(Add(X, a), fade), a);
        }
        const float length = std::sqrt(LengthSq(miter));
        if (length > limit)
            miter = Scale(miter, limit / length);
        data.miters[i] = miter;
    }
    return std::max(total, 1e-6f);
}

void BuildLineGeometry(uint8_t*& writer, const LineParameters& parameters, const Matrix4x4f& buildMatrix, const Matrix4x4f& outputMatrix,
                       const Vector3f* positions, const float* widths, int32_t pointCount, bool loop, float depthOffsetFactor)
{
    if (pointCount < 2 || positions == nullptr)
        return;
    const int32_t E = pointCount + (loop ? 2 : 0);
    // One block for every per-point array.
    std::vector<float> block(static_cast<size_t>(E) * 8 + static_cast<size_t>(std::max(E - 2, 0)) * 2);
    LineBuildData data;
    data.cornerVertices = parameters.numCornerVertices;
    data.capVertices = parameters.numCapVertices;
    data.count = E;
    data.alignment = parameters.alignment;
    data.loop = loop;
    data.points = reinterpret_cast<Vector4f*>(block.data());
    data.segmentLengths = block.data() + 4 * E;
    data.widthRatios = block.data() + 5 * E;
    data.perpendiculars = reinterpret_cast<Vector2f*>(block.data() + 6 * E);
    data.miters = reinterpret_cast<Vector2f*>(block.data() + 8 * E);
    const float total = PrepareLinePoints(data, buildMatrix, positions, parameters.widthMultiplier);

    const int32_t mode = parameters.textureMode;
    const bool perSegment = mode == 2 || mode == 3;
    const float length = perSegment ? static_cast<float>(E - 1) : total;
    const float uScale = mode == 1 || mode == 3 ? length : 1.0f;
    PointEmitter emitter{writer, outputMatrix, data, parameters.generateLightingData};
    const int32_t first = loop ? 1 : 0, last = loop ? E - 2 : E - 1;
    float running = 0.0f;
    for (int32_t i = 0; i < first; ++i)
        running += data.segmentLengths[i];
    for (int32_t i = first, k = 0; i <= last; ++i, ++k)
    {
        running += data.segmentLengths[i];
        const float t = perSegment ? static_cast<float>(i) / static_cast<float>(E - 1) : running / total;
        const float s = std::clamp(t, 0.0f, 1.0f);
        const ColorRGBA32 color = ToColorRGBA32(parameters.colorGradient.Evaluate(s));
        const float width = parameters.widthCurve.Evaluate(s) * parameters.widthMultiplier * (widths != nullptr ? widths[k] : 1.0f);
        Vector4f P = data.points[i];
        P.z += width * depthOffsetFactor;
        emitter.Point(i, P, width * 0.5f, color, t * uScale, i == first);
    }
}
