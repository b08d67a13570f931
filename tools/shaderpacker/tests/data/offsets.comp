layout(local_size_x = 8) in;
uniform uint _Offset;
layout(std430, binding = 0) buffer ValuesBuffer { uint _Values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    _Values[i] += _Offset;
}
