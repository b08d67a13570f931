#version 300 es
// Diffuse lighting of the main directional light (the deferred tests' forward reference), plus the
// specular colour times the object's blend of its two reflection probes.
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
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 _SpecColor;
uniform highp samplerCube vivov_SpecCube0;
uniform highp samplerCube vivov_SpecCube1;
uniform vec4 vivov_SpecCube0_HDR;
uniform vec4 vivov_SpecCube1_HDR;
uniform vec4 vivov_SpecCube0_BoxMin;
in highp vec3 normal;
out vec4 fragColor;
void main()
{
    vec3 n = normalize(normal);
    vec3 reflection = mix(texture(vivov_SpecCube1, n).rgb * vivov_SpecCube1_HDR.x, texture(vivov_SpecCube0, n).rgb * vivov_SpecCube0_HDR.x,
                          vivov_SpecCube0_BoxMin.w) * _SpecColor.rgb;
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) + reflection, 1.0);
}
#endif
