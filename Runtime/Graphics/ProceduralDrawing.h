#pragma once
// Draws without vertex buffers: the vertex shader builds its vertices from the vertex and instance
// indices. Quads on a device without quad topology go through the shared quad index buffer.

#include <cstdint>

class GfxDevice;
struct GfxBuffer;

enum ProceduralTopology : int32_t
{
    kProceduralTriangles = 0,
    kProceduralQuads = 2,
};

void DrawProcedural(GfxDevice& device, int32_t topology, int32_t vertexCount, int32_t instanceCount);
void DrawProceduralIndirect(GfxDevice& device, int32_t topology, GfxBuffer* arguments, uint32_t argumentOffset);
