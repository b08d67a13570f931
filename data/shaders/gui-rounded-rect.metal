// A GUI rectangle with rounded corners and an optional border, for the Metal device: the same
// program as gui-rounded-rect.glsl.
#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; float4 _MainTex_ST; };
struct FGlobals { float4 _Color; float4 _Rect; float4 _CornerRadiuses; float4 _BorderWidths; };
struct Attributes { float4 in_POSITION0 [[attribute(0)]]; float4 in_COLOR0 [[attribute(1)]]; float2 in_TEXCOORD0 [[attribute(2)]]; };
struct Varyings { float4 position [[position]]; float2 uv; float2 guiPosition; half4 tint; };
vertex Varyings vert(Attributes in [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings o;
    o.position = vg.vivov_MatrixVP * (vg.vivov_ObjectToWorld * in.in_POSITION0);
    o.uv = in.in_TEXCOORD0 * vg._MainTex_ST.xy + vg._MainTex_ST.zw;
    o.guiPosition = in.in_POSITION0.xy;
    o.tint = half4(in.in_COLOR0);
    return o;
}
static float Coverage(float2 p, float2 size, float4 radii)
{
    if (p.x < 0.0 || p.y < 0.0 || p.x > size.x || p.y > size.y)
        return 0.0;
    const bool left = p.x < size.x * 0.5;
    const bool top = p.y < size.y * 0.5;
    const float r = top ? (left ? radii.x : radii.y) : (left ? radii.w : radii.z);
    const float2 centre = float2(left ? r : size.x - r, top ? r : size.y - r);
    const float2 d = p - centre;
    const bool inCorner = (left ? d.x < 0.0 : d.x > 0.0) && (top ? d.y < 0.0 : d.y > 0.0);
    if (!inCorner || r <= 0.0)
        return 1.0;
    return clamp(r - length(d) + 0.5, 0.0, 1.0);
}
fragment half4 frag(Varyings in [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<half> _MainTex [[texture(0)]],
                    sampler sampler_MainTex [[sampler(0)]])
{
    const float2 p = in.guiPosition - fg._Rect.xy;
    const float2 size = fg._Rect.zw;
    const float outer = Coverage(p, size, fg._CornerRadiuses);
    const float4 b = fg._BorderWidths;
    const float2 innerSize = size - float2(b.x + b.z, b.y + b.w);
    float inner = 0.0;
    if (innerSize.x > 0.0 && innerSize.y > 0.0)
    {
        const float4 innerRadii = max(fg._CornerRadiuses - float4(max(b.x, b.y), max(b.z, b.y), max(b.z, b.w), max(b.x, b.w)), float4(0.0));
        inner = Coverage(p - b.xy, innerSize, innerRadii);
    }
    half4 colour = half4(fg._Color) * _MainTex.sample(sampler_MainTex, in.uv) * in.tint;
    colour.a *= half(outer * (1.0 - inner));
    return colour;
}
