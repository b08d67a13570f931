#version 300 es
// The lit test material's normals for the light pre-pass.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec3 normal;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    normal = mat3(vivov_ObjectToWorld) * in_NORMAL0;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 normal;
out vec4 fragColor;
void main()
{
    fragColor = vec4(normalize(normal) * 0.5 + 0.5, 0.0);
}
#endif
