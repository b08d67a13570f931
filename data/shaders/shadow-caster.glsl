#version 300 es
// Depth only: shadow maps and camera depth textures. The light's bias pushes the depth away, except
// in a point light's cube (SHADOWS_CUBE): there a constant clip-space push would swallow the gap
// between caster and receiver at a distance, so its receivers pull their own depth towards the
// light instead.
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
#ifndef SHADOWS_CUBE
    gl_Position.z += vivov_LightShadowBias.x * gl_Position.w;
#endif
}
#endif
#ifdef FRAGMENT
precision highp float;
out vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}
#endif
