#version 300 es
// The screen motion the camera's own movement gives each pixel: its world position (from the depth
// and the camera's inverse projection) through this frame's and last frame's view-projections.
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
uniform sampler2D _CameraDepthTexture;
uniform highp mat4 vivov_CameraInvProjection;
uniform highp mat4 vivov_CameraToWorld;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
in highp vec2 uv;
out vec4 fragColor;
void main()
{
    float depth = texture(_CameraDepthTexture, uv).r;
    vec4 view = vivov_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    vec4 world = vivov_CameraToWorld * vec4(view.xy, -view.z, 1.0);
    vec4 now = _NonJitteredVP * world;
    vec4 before = _PreviousVP * world;
    fragColor = vec4((now.xy / now.w - before.xy / before.w) * 0.5, 0.0, 1.0);
}
#endif
