// Light halos for the Metal device: the same program as halo.glsl.
#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; };
struct Attributes { float4 in_POSITION0 [[attribute(0)]]; float4 in_COLOR0 [[attribute(1)]]; float2 in_TEXCOORD0 [[attribute(2)]]; };
struct Varyings { float4 position [[position]]; float2 uv; half4 tint; };
vertex Varyings vert(Attributes in [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings o;
    o.position = vg.vivov_MatrixVP * (vg.vivov_ObjectToWorld * in.in_POSITION0);
    o.uv = in.in_TEXCOORD0;
    o.tint = half4(in.in_COLOR0);
    return o;
}
fragment half4 frag(Varyings in [[stage_in]], texture2d<half> _HaloFalloff [[texture(0)]], sampler sampler_HaloFalloff [[sampler(0)]])
{
    return in.tint * _HaloFalloff.sample(sampler_HaloFalloff, in.uv).a;
}
