#version 300 es
// One additional point light, with the falloff of the engine's attenuation ramp over _Range.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec3 normal;
out highp vec3 world;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    normal = mat3(vivov_ObjectToWorld) * in_NORMAL0;
    world = p.xyz;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform float _Range;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
in highp vec3 normal;
in highp vec3 world;
out vec4 fragColor;
void main()
{
    vec3 offset = _WorldSpaceLightPos0.xyz - world;
    float t = dot(offset, offset) / (_Range * _Range);
    float attenuation = t < 1.0 ? 1.0 / (1.0 + 25.0 * t) : 0.0;
    attenuation *= t >= 0.64 ? 1.0 - (t - 0.64) / 0.36 : 1.0;
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * max(dot(normalize(normal), normalize(offset)), 0.0) * attenuation, 1.0);
}
#endif
