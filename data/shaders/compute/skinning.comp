// Skinning of 64 vertices per group. Defines: SKIN_BONES (1, 2 or 4), SKIN_NORMAL and SKIN_TANGENT
// (0 or 1). Vertices are floats: position, then the normal and the tangent when present. Skin data
// per vertex: one bone index; or two weights (float bits) and two indices; or four and four.
layout(local_size_x = 64) in;
uniform uint g_VertCount;
layout(std430, binding = 0) readonly buffer BonesBuffer { mat4 g_mBones[]; };
layout(std430, binding = 1) readonly buffer SourceBuffer { float g_SourceVBO[]; };
layout(std430, binding = 2) readonly buffer SkinBuffer { uint g_SourceSkin[]; };
layout(std430, binding = 3) writeonly buffer OutBuffer { float g_MeshVertsOut[]; };
const uint kStride = 3u + 3u * uint(SKIN_NORMAL) + 4u * uint(SKIN_TANGENT);
void main()
{
    uint v = gl_GlobalInvocationID.x;
    if (v >= g_VertCount)
        return;
#if SKIN_BONES == 1
    mat4 m = g_mBones[g_SourceSkin[v]];
#elif SKIN_BONES == 2
    uint k = v * 4u;
    vec2 w = vec2(uintBitsToFloat(g_SourceSkin[k]), uintBitsToFloat(g_SourceSkin[k + 1u]));
    mat4 m = g_mBones[g_SourceSkin[k + 2u]] * w.x + g_mBones[g_SourceSkin[k + 3u]] * w.y;
#else
    uint k = v * 8u;
    mat4 m = g_mBones[g_SourceSkin[k + 4u]] * uintBitsToFloat(g_SourceSkin[k]) + g_mBones[g_SourceSkin[k + 5u]] * uintBitsToFloat(g_SourceSkin[k + 1u]) +
             g_mBones[g_SourceSkin[k + 6u]] * uintBitsToFloat(g_SourceSkin[k + 2u]) + g_mBones[g_SourceSkin[k + 7u]] * uintBitsToFloat(g_SourceSkin[k + 3u]);
#endif
    uint s = v * kStride;
    vec3 p = (m * vec4(g_SourceVBO[s], g_SourceVBO[s + 1u], g_SourceVBO[s + 2u], 1.0)).xyz;
    g_MeshVertsOut[s] = p.x;
    g_MeshVertsOut[s + 1u] = p.y;
    g_MeshVertsOut[s + 2u] = p.z;
    uint o = s + 3u;
#if SKIN_NORMAL
    vec3 n = (m * vec4(g_SourceVBO[o], g_SourceVBO[o + 1u], g_SourceVBO[o + 2u], 0.0)).xyz;
    g_MeshVertsOut[o] = n.x;
    g_MeshVertsOut[o + 1u] = n.y;
    g_MeshVertsOut[o + 2u] = n.z;
    o += 3u;
#endif
#if SKIN_TANGENT
    vec3 t = (m * vec4(g_SourceVBO[o], g_SourceVBO[o + 1u], g_SourceVBO[o + 2u], 0.0)).xyz;
    g_MeshVertsOut[o] = t.x;
    g_MeshVertsOut[o + 1u] = t.y;
    g_MeshVertsOut[o + 2u] = t.z;
    g_MeshVertsOut[o + 3u] = g_SourceVBO[o + 3u];
#endif
}
