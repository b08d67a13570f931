#version 300 es
// An object's own screen motion: where its vertex is now minus where it was last frame (through
// its previous model matrix and the previous view-projection), in 0..1 screen units.
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _PreviousM;
uniform float _MotionVectorDepthBias;
out highp vec4 now;
out highp vec4 before;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    now = _NonJitteredVP * p;
    before = _PreviousVP * (_PreviousM * in_POSITION0);
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform float _ForceNoMotion;
in highp vec4 now;
in highp vec4 before;
out vec4 fragColor;
void main()
{
    vec2 motion = (now.xy / now.w - before.xy / before.w) * 0.5;
    fragColor = _ForceNoMotion > 0.5 ? vec4(0.0) : vec4(motion, 0.0, 1.0);
}
#endif
