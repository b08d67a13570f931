#version 300 es
// Sprite masks write only the stencil: pixels whose alpha is below _Cutoff are discarded, so the
// stencil operation applies to the sprite's visible shape.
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
precision mediump float;
uniform float _Cutoff;
uniform sampler2D _MainTex;
in highp vec2 uv;
out vec4 fragColor;
void main()
{
    vec4 c = texture(_MainTex, uv);
    if (c.a < _Cutoff)
        discard;
    fragColor = c;
}
#endif
