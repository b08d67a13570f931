// Text from a font texture (as gui-text.glsl): the glyph coverage in the texture's alpha, the colour
// from the vertex.
#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; float4 _MainTex_ST; };
struct FGlobals { float4 _Color; };
struct Attributes { float4 in_POSITION0 [[attribute(0)]]; float4 in_COLOR0 [[attribute(1)]]; float2 in_TEXCOORD0 [[attribute(2)]]; };
struct Varyings { float4 position [[position]]; float2 uv; half4 tint; };
vertex Varyings vert(Attributes in [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings o;
    o.position = vg.vivov_MatrixVP * (vg.vivov_ObjectToWorld * in.in_POSITION0);
    o.uv = in.in_TEXCOORD0 * vg._MainTex_ST.xy + vg._MainTex_ST.zw;
    o.tint = half4(in.in_COLOR0);
    return o;
}
fragment half4 frag(Varyings in [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<half> _MainTex [[texture(0)]],
                    sampler sampler_MainTex [[sampler(0)]])
{
    half4 c = half4(fg._Color);
    return half4(in.tint.rgb * c.rgb, in.tint.a * c.a * _MainTex.sample(sampler_MainTex, in.uv).a);
}
