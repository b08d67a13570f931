// The clear quad (as clear.glsl): vertex colour only.
#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; };
struct Attributes { float4 in_POSITION0 [[attribute(0)]]; float4 in_COLOR0 [[attribute(1)]]; };
struct Varyings { float4 position [[position]]; half4 tint; };
vertex Varyings vert(Attributes in [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings o;
    o.position = vg.vivov_MatrixVP * (vg.vivov_ObjectToWorld * in.in_POSITION0);
    o.tint = half4(in.in_COLOR0);
    return o;
}
fragment half4 frag(Varyings in [[stage_in]])
{
    return in.tint;
}
