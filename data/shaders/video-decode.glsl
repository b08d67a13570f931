#version 300 es
// Video pictures to RGBA. Decoded planes arrive as one-channel textures (read from alpha): the luma
// (with the alpha to the right of the colour when the clip has alpha) and the two chroma planes of
// half the luma's width. The colour math is the CPU conversion's limited-range integer formula in
// floating point, so both paths agree. The flipped passes copy pictures stored top-down; the
// composite pass draws an output texture into a camera's target or a render texture.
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
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform sampler2D _ThirdTex;
uniform float _AlphaParam;
uniform vec4 _RightEyeUVOffset;
in highp vec2 uv;
out vec4 fragColor;

// Samples in 0..1 (as stored bytes / 255) to RGB in 0..1: t = 74 Y; R = (t + 102 Cr - 14240) / 64,
// G = (t - 25 Cb - 52 Cr + 8672) / 64, B = (t + 127 Cb - 17440) / 64, in byte units.
vec3 YCbCrToRGB(float y, float cb, float cr)
{
    vec3 yuv = floor(vec3(y, cb, cr) * 255.0 + 0.5);
    float t = 74.0 * yuv.x;
    vec3 rgb = vec3(t + 102.0 * yuv.z - 14240.0, t - 25.0 * yuv.y - 52.0 * yuv.z + 8672.0, t + 127.0 * yuv.y - 17440.0);
    return clamp(floor(rgb / 64.0), 0.0, 255.0) / 255.0;
}

void main()
{
#if defined(VIDEO_YCBCR)
    fragColor = vec4(YCbCrToRGB(texture(_MainTex, uv).a, texture(_SecondTex, uv).a, texture(_ThirdTex, uv).a), 1.0);
#elif defined(VIDEO_YCBCRA)
    // Colour in the left half of the luma, alpha in the right; the chroma planes hold the colour
    // half's samples at their left.
    vec2 colour = vec2(uv.x * 0.5, uv.y);
    vec2 alpha = vec2(0.5 + uv.x * 0.5, uv.y);
    fragColor = vec4(YCbCrToRGB(texture(_MainTex, colour).a, texture(_SecondTex, colour).a, texture(_ThirdTex, colour).a),
                     texture(_MainTex, alpha).a * _AlphaParam);
#elif defined(VIDEO_FLIP_RGBA)
    fragColor = texture(_MainTex, vec2(uv.x, 1.0 - uv.y));
#elif defined(VIDEO_FLIP_RGBA_SPLIT)
    vec2 flipped = vec2(uv.x * 0.5, 1.0 - uv.y);
    fragColor = vec4(texture(_MainTex, flipped).rgb, texture(_MainTex, flipped + vec2(0.5, 0.0)).r);
#elif defined(VIDEO_FLIP_SEMIPLANAR) || defined(VIDEO_FLIP_SEMIPLANAR_A)
    vec2 flipped = vec2(uv.x, 1.0 - uv.y);
#if defined(VIDEO_FLIP_SEMIPLANAR_A)
    vec2 colour = vec2(flipped.x * 0.5, flipped.y);
    float a = texture(_MainTex, colour + vec2(0.5, 0.0)).a;
#else
    vec2 colour = flipped;
    float a = 1.0;
#endif
    vec2 chroma = texture(_SecondTex, colour).rg;
    fragColor = vec4(YCbCrToRGB(texture(_MainTex, colour).a, chroma.x, chroma.y), a);
#elif defined(VIDEO_COMPOSITE)
    vec4 c = texture(_MainTex, uv);
    fragColor = vec4(c.rgb, c.a * _AlphaParam);
#else
    fragColor = vec4(1.0, 0.0, 1.0, 1.0);
#endif
}
#endif
