#version 300 es
// Text from a font texture: the glyph coverage in the texture's alpha, the colour from the vertex.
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
    fragColor = vec4(tint.rgb * _Color.rgb, tint.a * _Color.a * texture(_MainTex, uv).a);
}
#endif
