#version 300 es
// Texture x _Color x vertex colour: sprites, UI and the blit copy share it.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
out mediump vec4 tint;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
#ifdef PIXELSNAP_ON
    gl_Position.xy = floor(gl_Position.xy * 512.0 + 0.5) / 512.0;
#endif
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform vec4 _Color;
uniform sampler2D _MainTex;
in highp vec2 uv;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = _Color * texture(_MainTex, uv) * tint;
}
#endif
