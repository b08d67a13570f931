#version 300 es
// Lens flares: the flare texture times the vertex colour, added to the frame.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec2 uv;
out mediump vec4 tint;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _FlareTexture;
in highp vec2 uv;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = tint * texture(_FlareTexture, uv);
}
#endif
