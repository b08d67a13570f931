#version 300 es
// The clear quad: vertex colour only.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out mediump vec4 tint;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = tint;
}
#endif
