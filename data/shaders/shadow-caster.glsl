#version 300 es
// Depth only: shadow maps and camera depth textures. The light's bias pushes the depth away. A
// point light's cube (SHADOWS_CUBE) stores the distance to the light over its range instead.
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp vec4 vivov_LightShadowBias;
#ifdef SHADOWS_CUBE
out highp vec3 world;
#endif
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
#ifdef SHADOWS_CUBE
    world = p.xyz;
#else
    gl_Position.z += vivov_LightShadowBias.x * gl_Position.w;
#endif
}
#endif
#ifdef FRAGMENT
precision highp float;
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
in highp vec3 world;
#endif
out vec4 fragColor;
void main()
{
#ifdef SHADOWS_CUBE
    fragColor = vec4(length(world - _LightPositionRange.xyz) * _LightPositionRange.w);
#else
    fragColor = vec4(0.0);
#endif
}
#endif
