#version 300 es
// The lit test material's colour times the light buffer's light (decoded from exp2(-light)); the
// alpha carries the light buffer's width over 255, telling which buffer the pass read.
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
uniform vec4 _Color;
uniform sampler2D _LightBuffer;
uniform vec4 _LightBuffer_TexelSize;
in highp vec4 clipPosition;
out vec4 fragColor;
void main()
{
    vec2 uv = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    vec3 light = -log2(max(texture(_LightBuffer, uv).rgb, vec3(1.0 / 1024.0)));
    fragColor = vec4(_Color.rgb * light, _LightBuffer_TexelSize.z / 255.0);
}
#endif
