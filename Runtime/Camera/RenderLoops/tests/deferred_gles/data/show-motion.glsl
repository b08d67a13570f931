#version 300 es
// Shows the camera's motion texture: 0.5 + 4 x motion in red (x) and green (y).
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec4 clipPosition;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    clipPosition = gl_Position;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _CameraMotionVectorsTexture;
in highp vec4 clipPosition;
out vec4 fragColor;
void main()
{
    vec2 uv = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    vec2 motion = texture(_CameraMotionVectorsTexture, uv).xy;
    fragColor = vec4(clamp(0.5 + motion * 4.0, 0.0, 1.0), 0.0, 1.0);
}
#endif
