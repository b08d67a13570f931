#version 300 es
// A flat colour; the instanced variant reads each instance's object matrix from its array, whose
// length the device chooses per draw (the guard's default is the declared placeholder).
#ifndef VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE
#define VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE 2
#endif
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
#ifdef INSTANCING_ON
uniform highp float vivov_BaseInstanceID;
struct PropsArray { highp mat4 vivov_ObjectToWorldArray; };
layout(std140) uniform VivovInstancing_Props { PropsArray vivov_Props[VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE]; };
#else
uniform highp mat4 vivov_ObjectToWorld;
#endif
void main()
{
#ifdef INSTANCING_ON
    highp mat4 world = vivov_Props[int(vivov_BaseInstanceID) + gl_InstanceID].vivov_ObjectToWorldArray;
#else
    highp mat4 world = vivov_ObjectToWorld;
#endif
    highp vec4 p = world * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform vec4 _Color;
out vec4 fragColor;
void main()
{
    fragColor = _Color;
}
#endif
