#version 300 es
// Full-face quads of a cube map: texture coordinate 0 is the face direction of the vertex. Copy a
// mip level, blend two cube maps, or blur a mip by averaging taps around the direction.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec3 direction;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    direction = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform float _Level;
in highp vec3 direction;
out vec4 fragColor;
#if defined(CUBE_BLEND)
uniform samplerCube _TexA;
uniform samplerCube _TexB;
uniform float _value;
void main()
{
    fragColor = mix(textureLod(_TexA, direction, _Level), textureLod(_TexB, direction, _Level), _value);
}
#elif defined(CUBE_BLUR)
uniform samplerCube _MainTex;
uniform float _Texel;
uniform float _Scale;
uniform float _Radius;
void main()
{
    vec3 n = normalize(direction);
    vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(up, n));
    vec3 b = cross(n, t);
    vec4 sum = vec4(0.0);
    float weight = 0.0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            vec2 o = vec2(float(i), float(j)) * 0.5 * _Radius * _Texel * _Scale;
            float w = exp(-dot(o, o) / max(_Radius * _Texel * _Texel * _Radius, 1e-6));
            sum += textureLod(_MainTex, n + t * o.x + b * o.y, _Level) * w;
            weight += w;
        }
    fragColor = sum / weight;
}
#else
uniform samplerCube _MainTex;
void main()
{
    fragColor = textureLod(_MainTex, direction, _Level);
}
#endif
#endif
