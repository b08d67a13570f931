#version 300 es
// The G-buffer of the lit test material: albedo, the specular colour, the world normal, and the
// light buffer seeded with the specular colour times the object's blend of its two reflection
// probes and, lightmapped, the albedo times the decoded lightmap (exp2(-value) in low dynamic
// range); with a shadow mask, the baked occlusion. The test sphere has no lightmap coordinates: it
// reads the lightmap and the mask at the lightmap offset.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec3 normal;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    normal = mat3(vivov_ObjectToWorld) * in_NORMAL0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _SpecColor;
uniform highp samplerCube vivov_SpecCube0;
uniform highp samplerCube vivov_SpecCube1;
uniform vec4 vivov_SpecCube0_HDR;
uniform vec4 vivov_SpecCube1_HDR;
uniform vec4 vivov_SpecCube0_BoxMin;
#if defined(SHADOWS_SHADOWMASK) || defined(LIGHTMAP_ON)
uniform vec4 vivov_LightmapST;
#endif
#ifdef LIGHTMAP_ON
uniform sampler2D vivov_Lightmap;
uniform vec4 vivov_Lightmap_HDR;
#endif
in highp vec3 normal;
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 specular;
layout(location = 2) out vec4 normalOut;
layout(location = 3) out vec4 lightBuffer;
#ifdef SHADOWS_SHADOWMASK
uniform sampler2D vivov_ShadowMask;
layout(location = 4) out vec4 shadowMask;
#endif
void main()
{
    albedo = vec4(_Color.rgb, 1.0);
    specular = vec4(_SpecColor.rgb, 0.0);
    normalOut = vec4(normalize(normal) * 0.5 + 0.5, 1.0);
    vec3 n = normalize(normal);
    vec3 reflection = mix(texture(vivov_SpecCube1, n).rgb * vivov_SpecCube1_HDR.x, texture(vivov_SpecCube0, n).rgb * vivov_SpecCube0_HDR.x,
                          vivov_SpecCube0_BoxMin.w) * _SpecColor.rgb;
#ifdef LIGHTMAP_ON
    reflection += _Color.rgb * texture(vivov_Lightmap, vivov_LightmapST.zw).rgb * vivov_Lightmap_HDR.x;
#endif
#ifdef VIVOV_HDR_ON
    lightBuffer = vec4(reflection, 1.0);
#else
    lightBuffer = vec4(exp2(-reflection), 1.0);
#endif
#ifdef SHADOWS_SHADOWMASK
    shadowMask = texture(vivov_ShadowMask, vivov_LightmapST.zw);
#endif
}
#endif
