#version 300 es
// Diffuse lighting from the pass's light with its shadow: sampled from the light's shadow map
// (SHADOWS_DEPTH), from the screen-space shadow mask (SHADOWS_SCREEN) or, for a point light, from its
// cube of depths (SHADOWS_CUBE).
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec3 in_NORMAL0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp mat4 vivov_WorldToShadow0;
out highp vec3 worldNormal;
out highp vec3 worldPosition;
out highp vec4 shadowCoord;
out highp vec4 clipPosition;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    worldNormal = mat3(vivov_ObjectToWorld) * in_NORMAL0;
    worldPosition = p.xyz;
    shadowCoord = vivov_WorldToShadow0 * p;
    clipPosition = gl_Position;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightShadowData;
#ifdef SHADOWS_CUBE
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
#else
uniform sampler2D _ShadowMapTexture;
#endif
in highp vec3 worldNormal;
in highp vec3 worldPosition;
in highp vec4 shadowCoord;
in highp vec4 clipPosition;
out vec4 fragColor;
void main()
{
    float attenuation = 1.0;
#if defined(SHADOWS_DEPTH)
    vec3 c = shadowCoord.xyz / shadowCoord.w;
    float stored = texture(_ShadowMapTexture, c.xy).r;
    attenuation = c.z > stored ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_SCREEN)
    vec2 screen = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    attenuation = texture(_ShadowMapTexture, screen).r;
#elif defined(SHADOWS_CUBE)
    // The cube holds each face's depth of the nearest caster. The receiver's depth in the face it
    // falls in comes from its distance along that face's axis, scaled by _LightProjectionParams.w to sit
    // a little nearer the light (against self-shadowing), through the face projection's depth terms.
    highp vec3 fromLight = worldPosition - _LightPositionRange.xyz;
    highp vec3 axes = abs(fromLight);
    highp float axis = max(axes.x, max(axes.y, axes.z)) * _LightProjectionParams.w;
    highp float depth = _LightProjectionParams.y / axis - _LightProjectionParams.x;
    attenuation = depth > texture(_ShadowMapTexture, fromLight).r ? _LightShadowData.x : 1.0;
#endif
    vec3 toLight = _WorldSpaceLightPos0.w == 0.0 ? _WorldSpaceLightPos0.xyz : normalize(_WorldSpaceLightPos0.xyz - worldPosition);
    float lambert = max(dot(normalize(worldNormal), toLight), 0.0);
#ifdef FORWARD_ADD
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * lambert * attenuation, 0.0);
#else
    fragColor = vec4(_Color.rgb * (0.2 + _LightColor0.rgb * lambert * attenuation), 1.0);
#endif
}
#endif
