// Sprite masks (as sprite-mask.glsl): pixels whose alpha is below _Cutoff are discarded, so the
// stencil operation applies to the sprite's visible shape.
#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; };
struct FGlobals { float _Cutoff; };
struct Attributes { float4 in_POSITION0 [[attribute(0)]]; float2 in_TEXCOORD0 [[attribute(1)]]; };
struct Varyings { float4 position [[position]]; float2 uv; };
vertex Varyings vert(Attributes in [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings o;
    o.position = vg.vivov_MatrixVP * (vg.vivov_ObjectToWorld * in.in_POSITION0);
    o.uv = in.in_TEXCOORD0;
    return o;
}
fragment half4 frag(Varyings in [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<half> _MainTex [[texture(0)]],
                    sampler sampler_MainTex [[sampler(0)]])
{
    half4 c = _MainTex.sample(sampler_MainTex, in.uv);
    if (c.a < fg._Cutoff)
        discard_fragment();
    return c;
}
