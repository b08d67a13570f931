// fuzz-deps: vivov_mesh
// Fuzz target for the compressed mesh reader: bit-packed channels whose counts, bit sizes and bytes
// disagree must decode without reading or writing past any array.

#include "fuzz/MeshFuzz.h"

#include <cstdarg>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"

namespace
{
bool CompressedFuzzSilent(int32_t, const char*, va_list)
{
    return false;
}

Mesh* NewCompressedFuzzMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

bool CompressedMeshFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    SetConsoleHook(&CompressedFuzzSilent);
    // The first byte is the mesh's index format (0, 1 or another value).
    const uint32_t indexFormat = data[0] % 3;
    ++data;
    --size;
    CompressedMesh compressed;
    MemoryCacheReader reader(data, size);
    BinaryReadTransfer transfer;
    transfer.BeginReading(&reader, 0, size);
    transfer.Transfer(compressed, "Base");
    const bool ok = !transfer.DidReadFail();
    Mesh* mesh = NewCompressedFuzzMesh();
    mesh->SetIndexFormat(indexFormat);
    compressed.Decompress(*mesh);
    mesh->CalculateBounds();
    DeleteObject(mesh);
    SetConsoleHook(nullptr);
    return ok;
}

std::vector<std::vector<uint8_t> > BuildCompressedMeshFuzzSamples()
{
    Mesh* m = NewCompressedFuzzMesh();
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const Vector3f n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const float uv[6] = {0, 0, 1, 0, 1, 1};
    m->ResizeVertices(3, 0x13);
    m->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, p, 3);
    m->SetChannelData(kShaderChannelNormal, kVertexFormatFloat, 3, n, 3);
    m->SetChannelData(kShaderChannelTexCoord0, kVertexFormatFloat, 2, uv, 3);
    const uint32_t tri[3] = {0, 1, 2};
    m->SetIndices(0, tri, 3, kPrimitiveTriangles);
    BoneWeights4 w[3];
    for (int i = 0; i < 3; ++i)
    {
        w[i].weight[0] = 0.4f;
        w[i].weight[1] = 0.3f;
        w[i].weight[2] = 0.2f;
        w[i].weight[3] = 0.1f;
    }
    m->SetBoneWeights(w, 3);
    CompressedMesh c;
    c.Compress(*m, GetMeshCompressionSettings(1));
    DeleteObject(m);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    MemoryCacheWriter writer(image);
    BinaryWriteTransfer transfer;
    transfer.BeginWriting(&writer);
    transfer.Transfer(c, "Base");
    transfer.FinishWriting();
    std::vector<uint8_t> s{0};
    s.insert(s.end(), image.begin(), image.end());
    return {s};
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartMeshFuzzEngineOnce();
    CompressedMeshFuzzOneInput(data, size);
    return 0;
}
#endif
