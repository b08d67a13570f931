// Adds one weighted blend shape to the vertices, 64 vertices per group. Defines: BLEND_NORMAL and
// BLEND_TANGENT (0 or 1). Vertices are floats (position, normal and tangent when present); the
// blend shape holds per vertex its deltas in the same order (3 floats each, tangents without w).
layout(local_size_x = 64) in;
uniform uint g_FirstVert;
uniform uint g_VertCount;
uniform float g_Weight;
layout(std430, binding = 0) buffer Vertices { float inOutMeshVertices[]; };
layout(std430, binding = 1) readonly buffer Deltas { float inBlendShapeVertices[]; };
const uint kStride = 3u + 3u * uint(BLEND_NORMAL) + 4u * uint(BLEND_TANGENT);
const uint kDeltaStride = 3u + 3u * uint(BLEND_NORMAL) + 3u * uint(BLEND_TANGENT);
void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= g_VertCount)
        return;
    uint s = (g_FirstVert + i) * kStride;
    uint d = i * kDeltaStride;
    for (uint c = 0u; c < 3u; ++c)
        inOutMeshVertices[s + c] += inBlendShapeVertices[d + c] * g_Weight;
#if BLEND_NORMAL
    for (uint c = 0u; c < 3u; ++c)
        inOutMeshVertices[s + 3u + c] += inBlendShapeVertices[d + 3u + c] * g_Weight;
#endif
#if BLEND_TANGENT
    for (uint c = 0u; c < 3u; ++c)
        inOutMeshVertices[s + 3u + 3u * uint(BLEND_NORMAL) + c] += inBlendShapeVertices[d + 3u + 3u * uint(BLEND_NORMAL) + c] * g_Weight;
#endif
}
