#version 300 es
// The screen-space shadow mask: the camera depth rebuilds each pixel's position along its
// far-plane ray, the cascade whose split range holds the depth gives the shadow-map coordinate,
// and the mask stores the light's attenuation (1 lit).
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec3 in_TEXCOORD1;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec2 uv;
out highp vec3 ray;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    uv = in_TEXCOORD0;
    ray = in_TEXCOORD1;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
uniform vec4 _ZBufferParams;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 _LightShadowData;
uniform vec4 _ShadowMapTexture_TexelSize;
uniform highp mat4 vivov_CameraToWorld;
uniform highp mat4 vivov_WorldToShadow0;
uniform highp mat4 vivov_WorldToShadow1;
uniform highp mat4 vivov_WorldToShadow2;
uniform highp mat4 vivov_WorldToShadow3;
in highp vec2 uv;
in highp vec3 ray;
out vec4 fragColor;
float Lit(vec3 c)
{
    return c.z > texture(_ShadowMapTexture, c.xy).r ? 0.0 : 1.0;
}
void main()
{
    float depth = texture(_CameraDepthTexture, uv).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 view = ray * linear01;
    // The camera-to-world matrix maps the camera transform's space: depth along +z.
    vec4 world = vivov_CameraToWorld * vec4(view.x, view.y, view.z, 1.0);
#ifdef SHADOWS_SINGLE_CASCADE
    vec4 coord = vivov_WorldToShadow0 * world;
    bool inside = view.z < _LightSplitsFar.x;
#else
    vec4 near = vec4(greaterThanEqual(vec4(view.z), _LightSplitsNear));
    vec4 far = vec4(lessThan(vec4(view.z), _LightSplitsFar));
    vec4 weights = near * far;
    vec4 coord = (vivov_WorldToShadow0 * world) * weights.x + (vivov_WorldToShadow1 * world) * weights.y +
                 (vivov_WorldToShadow2 * world) * weights.z + (vivov_WorldToShadow3 * world) * weights.w;
    bool inside = dot(weights, vec4(1.0)) > 0.0;
#endif
    float lit = 1.0;
    if (inside)
    {
        vec3 c = coord.xyz / coord.w;
#ifdef SOFT_FILTER
        vec2 t = _ShadowMapTexture_TexelSize.xy;
        lit = 0.25 * (Lit(c + vec3(-t.x, -t.y, 0.0) * 0.5) + Lit(c + vec3(t.x, -t.y, 0.0) * 0.5) +
                      Lit(c + vec3(-t.x, t.y, 0.0) * 0.5) + Lit(c + vec3(t.x, t.y, 0.0) * 0.5));
#else
        lit = Lit(c);
#endif
    }
    float attenuation = mix(_LightShadowData.x, 1.0, lit);
    fragColor = vec4(attenuation, attenuation, attenuation, 1.0);
}
#endif
