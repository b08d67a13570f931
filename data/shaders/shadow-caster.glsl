#version 300 es
// Depth only: shadow maps and camera depth textures. The light's bias pushes the depth away.
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp vec4 vivov_LightShadowBias;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    gl_Position.z += vivov_LightShadowBias.x * gl_Position.w;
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
