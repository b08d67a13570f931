#version 300 es
// The low dynamic range light buffer decoded into the camera target where deferred objects lie.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec2 uv;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    uv = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _LightBuffer;
in highp vec2 uv;
out vec4 fragColor;
void main()
{
    fragColor = vec4(-log2(max(texture(_LightBuffer, uv).rgb, vec3(1.0 / 1024.0))), 1.0);
}
#endif
