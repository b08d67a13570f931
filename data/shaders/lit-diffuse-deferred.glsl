#version 300 es
// The G-buffer of the diffuse lit material: albedo, no specular, the world normal, and the light
// buffer seeded with the ambient term the forward pass adds (exp2(-value) in low dynamic range).
// With a shadow-mask target, the baked occlusion of the object's lightmap texel goes there.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec3 in_NORMAL0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec3 worldNormal;
#ifdef SHADOWS_SHADOWMASK
in highp vec2 in_TEXCOORD1;
uniform highp vec4 vivov_LightmapST;
out highp vec2 lightmapUV;
#endif
void main()
{
#ifdef SHADOWS_SHADOWMASK
    lightmapUV = in_TEXCOORD1 * vivov_LightmapST.xy + vivov_LightmapST.zw;
#endif
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    worldNormal = mat3(vivov_ObjectToWorld) * in_NORMAL0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
in highp vec3 worldNormal;
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 specular;
layout(location = 2) out vec4 normalOut;
layout(location = 3) out vec4 lightBuffer;
#ifdef SHADOWS_SHADOWMASK
uniform sampler2D vivov_ShadowMask;
in highp vec2 lightmapUV;
layout(location = 4) out vec4 shadowMask;
#endif
void main()
{
#ifdef SHADOWS_SHADOWMASK
    shadowMask = texture(vivov_ShadowMask, lightmapUV);
#endif
    albedo = vec4(_Color.rgb, 1.0);
    specular = vec4(0.0);
    normalOut = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);
#ifdef VIVOV_HDR_ON
    lightBuffer = vec4(_Color.rgb * 0.2, 1.0);
#else
    lightBuffer = vec4(exp2(-_Color.rgb * 0.2), 1.0);
#endif
}
#endif
