#version 300 es
// The deferred path's depth-normals texture from the G-buffer: the world normal turned into the
// camera's view space (xy, stereographic) and the linear depth in two 8-bit channels, the layout
// the forward depth-normals pass writes. Pixels no deferred object covers keep the clear value.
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
uniform sampler2D _CameraGBufferTexture2;
uniform highp mat4 vivov_WorldToCamera;
uniform highp vec4 _ZBufferParams;
in highp vec2 uv;
out vec4 fragColor;
void main()
{
    float depth = texture(_CameraDepthTexture, uv).r;
    if (depth >= 1.0)
        discard;
    vec3 world = texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(vivov_WorldToCamera) * world);
    // The camera space looks down +z, the view space of the forward pass down -z.
    n.z = -n.z;
    vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    float depth01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec2 d = fract(vec2(1.0, 255.0) * clamp(depth01, 0.0, 0.9999));
    d.x -= d.y / 255.0;
    fragColor = vec4(enc, d);
}
#endif
