#version 300 es
// A GUI rectangle with rounded corners and an optional border: texture x _Color x vertex colour,
// times the pixel's coverage of the shape. "_Rect" is the rectangle (x, y, width, height) in the
// GUI's pixel space (y down), "_CornerRadiuses" the radii of the top-left, top-right, bottom-right
// and bottom-left corners, "_BorderWidths" the left, top, right and bottom border widths; borders
// as wide as the rectangle fill it.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
out highp vec2 guiPosition;
out mediump vec4 tint;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    guiPosition = in_POSITION0.xy;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec4 _Rect;
uniform vec4 _CornerRadiuses;
uniform vec4 _BorderWidths;
in highp vec2 uv;
in highp vec2 guiPosition;
in mediump vec4 tint;
out vec4 fragColor;

// Coverage of a point by a rectangle of the given size whose corners are rounded by the radii
// (top-left, top-right, bottom-right, bottom-left); half a pixel of smoothing at the round edge.
float Coverage(vec2 p, vec2 size, vec4 radii)
{
    if (p.x < 0.0 || p.y < 0.0 || p.x > size.x || p.y > size.y)
        return 0.0;
    bool left = p.x < size.x * 0.5;
    bool top = p.y < size.y * 0.5;
    float r = top ? (left ? radii.x : radii.y) : (left ? radii.w : radii.z);
    vec2 centre = vec2(left ? r : size.x - r, top ? r : size.y - r);
    vec2 d = p - centre;
    bool inCorner = (left ? d.x < 0.0 : d.x > 0.0) && (top ? d.y < 0.0 : d.y > 0.0);
    if (!inCorner || r <= 0.0)
        return 1.0;
    return clamp(r - length(d) + 0.5, 0.0, 1.0);
}

void main()
{
    vec2 p = guiPosition - _Rect.xy;
    vec2 size = _Rect.zw;
    float outer = Coverage(p, size, _CornerRadiuses);
    // The hole inside the border: the rectangle inset by the widths, its radii shrunk by them.
    vec2 innerSize = size - vec2(_BorderWidths.x + _BorderWidths.z, _BorderWidths.y + _BorderWidths.w);
    float inner = 0.0;
    if (innerSize.x > 0.0 && innerSize.y > 0.0)
    {
        vec4 innerRadii = max(_CornerRadiuses - vec4(max(_BorderWidths.x, _BorderWidths.y), max(_BorderWidths.z, _BorderWidths.y),
                                                     max(_BorderWidths.z, _BorderWidths.w), max(_BorderWidths.x, _BorderWidths.w)),
                              vec4(0.0));
        inner = Coverage(p - _BorderWidths.xy, innerSize, innerRadii);
    }
    fragColor = _Color * texture(_MainTex, uv) * tint;
    fragColor.a *= outer * (1.0 - inner);
}
#endif
