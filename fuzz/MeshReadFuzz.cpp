// fuzz-deps: vivov_mesh
// Fuzz target for the mesh reader: a mesh object's bytes, read with the binary or the converting
// reader (native or swapped byte order), then scanned the way loading and drawing scan it.

#include "fuzz/MeshFuzz.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"

namespace
{
bool MeshFuzzSilent(int32_t, const char*, va_list)
{
    return false;
}

Mesh* NewFuzzMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// What loading and drawing do with a mesh that was read.
void ExerciseMesh(Mesh& mesh)
{
    mesh.CalculateBounds();
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    mesh.AreIndicesBelow(mesh.GetVertexCount());
    mesh.GetSkin(2);
    mesh.CheckBoneIndices(4);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    mesh.ExtractVertices(vertices);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(mesh, image, 0);
}

Mesh* SampleMesh(uint8_t compression)
{
    Mesh* m = NewFuzzMesh();
    const Vector3f p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const ColorRGBA32 c[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    m->ResizeVertices(4, 0x19);
    m->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, p, 4);
    m->SetChannelData(kShaderChannelColor, kVertexFormatColor, 4, c, 4);
    const uint32_t strip[4] = {0, 1, 3, 2};
    m->SetIndices(0, strip, 4, kPrimitiveTriangleStrip);
    BoneWeights4 w[4];
    for (int i = 0; i < 4; ++i)
    {
        w[i].weight[0] = 1.0f;
        w[i].boneIndex[0] = i;
    }
    m->SetBoneWeights(w, 4);
    BlendShapeVertex bv;
    bv.index = 3;
    m->GetBlendShapeData().vertices.push_back(bv);
    m->SetMeshCompression(compression);
    m->RecalculateBounds();
    return m;
}
} // namespace

bool MeshReadFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    SetConsoleHook(&MeshFuzzSilent);
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    Mesh* mesh = NewFuzzMesh();
    bool ok = false;
    if (mode == 0)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        ok = ReadObjectFromMemory(*mesh, bytes, 0);
    }
    else
    {
        TypeTree tree;
        BuildObjectTypeTree(*mesh, tree, 0);
        MemoryCacheReader reader(data, size);
        ConvertingReadTransfer transfer;
        transfer.Setup(tree.Root(), 0, size, mode == 2 ? kSwapEndianess : 0, kMemTempAlloc);
        transfer.BeginReading(&reader);
        TransferObject(*mesh, transfer);
        transfer.FinishReading();
        ok = !transfer.DidReadFail();
    }
    ExerciseMesh(*mesh);
    DeleteObject(mesh);
    SetConsoleHook(nullptr);
    return ok;
}

std::vector<std::vector<uint8_t> > BuildMeshReadFuzzSamples()
{
    std::vector<std::vector<uint8_t> > samples;
    for (uint8_t compression : {0, 2})
    {
        Mesh* m = SampleMesh(compression);
        dynamic_array<uint8_t> image(kMemTempAlloc);
        WriteObjectToMemory(*m, image, 0);
        DeleteObject(m);
        for (uint8_t mode : {0, 1})
        {
            std::vector<uint8_t> s{mode};
            s.insert(s.end(), image.begin(), image.end());
            samples.push_back(s);
        }
    }
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartMeshFuzzEngineOnce();
    MeshReadFuzzOneInput(data, size);
    return 0;
}
#endif
