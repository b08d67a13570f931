#version 300 es
// View-space normal (xy, stereographic) and linear depth in two 8-bit channels.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec3 in_NORMAL0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp mat4 vivov_MatrixV;
uniform highp vec4 _ProjectionParams;
out highp vec3 viewNormal;
out highp float depth01;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    viewNormal = mat3(vivov_MatrixV) * (mat3(vivov_ObjectToWorld) * in_NORMAL0);
    depth01 = -(vivov_MatrixV * p).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 viewNormal;
in highp float depth01;
out vec4 fragColor;
void main()
{
    vec3 n = normalize(viewNormal);
    vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 d = fract(vec2(1.0, 255.0) * clamp(depth01, 0.0, 0.9999));
    d.x -= d.y / 255.0;
    fragColor = vec4(enc, d);
}
#endif
