#version 300 es
// Positions only: the light volumes mark stencil bits and write no colour.
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
}
#endif
#ifdef FRAGMENT
precision mediump float;
out vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}
#endif
