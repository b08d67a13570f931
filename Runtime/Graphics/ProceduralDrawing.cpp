#include "Runtime/Graphics/ProceduralDrawing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
constexpr uint32_t kMaxQuadsWith16BitIndices = 16384;

void CountProceduralDraw(GfxDevice& device, uint64_t primitives)
{
    GfxDeviceStats& stats = device.GetFrameStatsForWriting();
    ++stats.DrawCalls();
    ++stats.Batches();
    for (uint64_t& counter : stats.counters64)
        counter += primitives;
}
} // namespace

void DrawProcedural(GfxDevice& device, int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (instanceCount >= 2 && (caps.shaderCaps & kShaderCapsInstancing) == 0)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    const uint64_t primitives = static_cast<uint64_t>(static_cast<int64_t>(vertexCount) * instanceCount);
    if (topology != kProceduralQuads || caps.hasNativeQuads != 0)
    {
        device.DrawNullGeometry(topology, vertexCount, instanceCount);
        CountProceduralDraw(device, primitives);
        return;
    }
    if (vertexCount < 4)
        return;
    const uint32_t quads = static_cast<uint32_t>(vertexCount / 4);
    if (quads > kMaxQuadsWith16BitIndices && !caps.hasUInt32IndexBuffer)
    {
        ErrorString("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
        return;
    }
    GfxBuffer* indices = device.GetQuadIndexBuffer(quads);
    if (indices == nullptr)
    {
        ErrorString("Unable to create ProceduralQuad Index Buffer");
        return;
    }
    device.DrawIndexedNullGeometry(kProceduralTriangles, indices, static_cast<int>(quads * 6), instanceCount, 0);
    CountProceduralDraw(device, primitives);
}

void DrawProceduralIndirect(GfxDevice& device, int32_t topology, GfxBuffer* arguments, uint32_t argumentOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t needed = kShaderCapsInstancing | kShaderCapsCompute;
    if ((caps.shaderCaps & needed) != needed)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (arguments == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    if (topology == kProceduralQuads && caps.hasNativeQuads == 0)
    {
        ErrorString("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return;
    }
    device.DrawNullGeometryIndirect(topology, arguments, argumentOffset);
    CountProceduralDraw(device, 1);
}
