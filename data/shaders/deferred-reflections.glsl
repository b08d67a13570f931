#version 300 es
// One reflection probe of the deferred path into the reflections target: the pixel's normal comes
// from the G-buffer, its position from the depth copy; the reflected view ray (box-projected when
// the probe asks for it) samples the probe's cube. Alpha is the probe's weight: 1 inside its box,
// falling to 0 over the blend distance outside it.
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
uniform sampler2D _CameraGBufferTexture2;
uniform sampler2D _CameraDepthTexture;
uniform highp samplerCube vivov_SpecCube0;
uniform highp vec4 vivov_SpecCube0_HDR;
uniform highp vec4 vivov_SpecCube0_BoxMin;
uniform highp vec4 vivov_SpecCube0_BoxMax;
uniform highp vec4 vivov_SpecCube0_ProbePosition;
uniform highp vec4 vivov_SpecCube1_ProbePosition;
uniform highp mat4 vivov_CameraInvProjection;
uniform highp mat4 vivov_CameraToWorld;
in highp vec4 clipPosition;
out vec4 fragColor;
void main()
{
    vec2 uv = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    float depth = texture(_CameraDepthTexture, uv).r;
    vec4 view = vivov_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view /= view.w;
    vec3 world = (vivov_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    vec3 eye = vivov_CameraToWorld[3].xyz;
    vec3 direction = reflect(normalize(world - eye), normal);
    if (vivov_SpecCube0_ProbePosition.w > 0.0)
    {
        // Where the ray leaves the box, seen from the probe's centre.
        vec3 toMax = (vivov_SpecCube0_BoxMax.xyz - world) / direction;
        vec3 toMin = (vivov_SpecCube0_BoxMin.xyz - world) / direction;
        vec3 far = max(toMax, toMin);
        float t = min(min(far.x, far.y), far.z);
        direction = world + direction * t - vivov_SpecCube0_ProbePosition.xyz;
    }
    vec4 probe = texture(vivov_SpecCube0, direction);
    vec3 colour = probe.rgb * vivov_SpecCube0_HDR.x;
    vec3 outside = max(max(vivov_SpecCube0_BoxMin.xyz - world, world - vivov_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = 1.0 - clamp(length(outside) / vivov_SpecCube1_ProbePosition.w, 0.0, 1.0);
    fragColor = vec4(colour, weight);
}
#endif
