#version 300 es
// One light of the deferred path added into the light buffer: the pixel's albedo and normal come
// from the G-buffer, its position from the depth copy and the camera's inverse projection. The
// light buffer holds light x albedo; in low dynamic range encoded as exp2(-value) and multiplied in.
// Local lights fade with the attenuation ramp over the squared distance; the cookie and the shadow
// (map, cube or screen-space mask) scale the light further. A light whose shadows were baked into
// the shadow mask reads its channel of the G-buffer's mask target, and the darker of the baked and
// the realtime shadow wins.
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
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture2;
uniform sampler2D _CameraDepthTexture;
#ifdef SHADOWS_SHADOWMASK
uniform sampler2D _CameraGBufferTexture4;
uniform vec4 vivov_OcclusionMaskSelector;
#endif
uniform sampler2D _LightTextureB0;
#ifdef POINT_COOKIE
uniform highp samplerCube _LightTexture0;
#else
uniform sampler2D _LightTexture0;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
uniform highp mat4 vivov_CameraInvProjection;
uniform highp mat4 vivov_CameraToWorld;
uniform highp mat4 vivov_WorldToLight;
uniform highp mat4 vivov_WorldToShadow0;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _LightShadowData;
in highp vec4 clipPosition;
out vec4 fragColor;

float Shadow(vec3 world, vec2 uv)
{
#if defined(SHADOWS_DEPTH) && (defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE))
    // The screen-space mask holds the directional light's shadow per pixel.
    return texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    highp vec4 c = vivov_WorldToShadow0 * vec4(world, 1.0);
    highp vec3 p = c.xyz / c.w;
    return p.z > texture(_ShadowMapTexture, p.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_CUBE)
    // The cube holds each face's depth of the nearest caster. The receiver's depth in the face it
    // falls in comes from its distance along that face's axis, scaled by _LightProjectionParams.w to sit
    // a little nearer the light (against self-shadowing), through the face projection's depth terms.
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp vec3 axes = abs(fromLight);
    highp float axis = max(axes.x, max(axes.y, axes.z)) * _LightProjectionParams.w;
    highp float depth = _LightProjectionParams.y / axis - _LightProjectionParams.x;
    return depth > texture(_ShadowMapTexture, fromLight).r ? _LightShadowData.x : 1.0;
#else
    return 1.0;
#endif
}

void main()
{
    vec2 uv = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    float depth = texture(_CameraDepthTexture, uv).r;
    vec4 view = vivov_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    vec3 world = (vivov_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#ifdef DIRECTIONAL_COOKIE
    attenuation *= texture(_LightTexture0, (vivov_WorldToLight * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 offset = _LightPos.xyz - world;
    vec3 toLight = normalize(offset);
    float attenuation = texture(_LightTextureB0, vec2(dot(offset, offset) * _LightPos.w, 0.5)).r;
#if defined(SPOT)
    // The cookie (or the default spot cookie) over the light's projection; nothing behind it.
    highp vec4 l = vivov_WorldToLight * vec4(world, 1.0);
    attenuation *= l.w < 0.0 ? texture(_LightTexture0, l.xy / l.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (vivov_WorldToLight * vec4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = Shadow(world, uv);
#ifdef SHADOWS_SHADOWMASK
    shadow = min(shadow, clamp(dot(texture(_CameraGBufferTexture4, uv), vivov_OcclusionMaskSelector), 0.0, 1.0));
#endif
    attenuation *= shadow;
    vec3 light = albedo * _LightColor.rgb * max(dot(normal, toLight), 0.0) * attenuation;
#ifdef VIVOV_HDR_ON
    fragColor = vec4(light, 1.0);
#else
    fragColor = vec4(exp2(-light), 1.0);
#endif
}
#endif
