// fuzz-deps: vivov_mesh
// Fuzz target for the vertex data reader: stored channel records and data blocks are checked
// against each other before anything converts, copies or swaps the vertices.

#include "fuzz/MeshFuzz.h"

#include <cstdarg>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/ConvertingRead.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

namespace
{
bool VertexFuzzSilent(int32_t, const char*, va_list)
{
    return false;
}
} // namespace

bool VertexDataFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    SetConsoleHook(&VertexFuzzSilent);
    const uint8_t mode = data[0] % 2;
    ++data;
    --size;
    VertexData v;
    bool ok = false;
    MemoryCacheReader reader(data, size);
    if (mode == 0)
    {
        BinaryReadTransfer transfer;
        transfer.BeginReading(&reader, 0, size);
        transfer.Transfer(v, "Base");
        ok = !transfer.DidReadFail();
    }
    else
    {
        TypeTree tree;
        VertexData sample;
        TypeTreeBuildTransfer build(tree, 0);
        build.Transfer(sample, "Base");
        ConvertingReadTransfer transfer;
        transfer.Setup(tree.Root(), 0, size, 0, kMemTempAlloc);
        transfer.BeginReading(&reader);
        transfer.Transfer(v, "Base");
        transfer.FinishReading();
        ok = !transfer.DidReadFail();
    }
    // What meshes do with vertex data they read.
    VertexData converted(kMemVertexData, v, v.GetChannelMask(), GetDefaultStreamLayout(), GetDefaultChannelFormats());
    v.SwapEndianness();
    v.SetChannelsToDefault(0, v.GetDataPtr() != nullptr ? v.GetVertexCount() : 0, kAllChannelsMask);
    SetConsoleHook(nullptr);
    return ok;
}

std::vector<std::vector<uint8_t> > BuildVertexDataFuzzSamples()
{
    VertexData v;
    MeshStreamLayout order = GetDefaultStreamLayout();
    order.order[kShaderChannelTexCoord0] = (1 << 4) | kShaderChannelTexCoord0;
    v.Resize(5, 1u | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), 0, order, GetDefaultChannelFormats());
    dynamic_array<uint8_t> image(kMemTempAlloc);
    MemoryCacheWriter writer(image);
    BinaryWriteTransfer transfer;
    transfer.BeginWriting(&writer);
    transfer.Transfer(v, "Base");
    transfer.FinishWriting();
    std::vector<std::vector<uint8_t> > samples;
    for (uint8_t mode : {0, 1})
    {
        std::vector<uint8_t> s{mode};
        s.insert(s.end(), image.begin(), image.end());
        samples.push_back(s);
    }
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VertexDataFuzzOneInput(data, size);
    return 0;
}
#endif
