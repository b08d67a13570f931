#version 300 es
// The reflections target added into the light buffer, weighted by the G-buffer's specular colour
// (low dynamic range: exp2(-value), multiplied into the encoded buffer).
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
uniform sampler2D _CameraReflectionsTexture;
uniform sampler2D _CameraGBufferTexture1;
in highp vec2 uv;
out vec4 fragColor;
void main()
{
    vec3 reflection = texture(_CameraReflectionsTexture, uv).rgb * texture(_CameraGBufferTexture1, uv).rgb;
#ifdef VIVOV_HDR_ON
    fragColor = vec4(reflection, 1.0);
#else
    fragColor = vec4(exp2(-reflection), 1.0);
#endif
}
#endif
