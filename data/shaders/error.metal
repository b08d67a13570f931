// Drawn in place of any shader this device cannot run: plain magenta (as error.glsl).
#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; };
struct Attributes { float4 in_POSITION0 [[attribute(0)]]; };
struct Varyings { float4 position [[position]]; };
vertex Varyings vert(Attributes in [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings o;
    o.position = vg.vivov_MatrixVP * (vg.vivov_ObjectToWorld * in.in_POSITION0);
    return o;
}
fragment half4 frag(Varyings in [[stage_in]])
{
    return half4(1.0, 0.0, 1.0, 1.0);
}
