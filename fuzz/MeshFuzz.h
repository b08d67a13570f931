#pragma once
// Fuzz bodies of the mesh readers (vertex data, meshes, compressed meshes), shared by the libFuzzer
// targets and the unit test that runs them over fixed inputs. Each returns true when the input read
// without a reported failure; none may crash, read outside the input or allocate from an unchecked
// count. The Mesh class must be bound.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Utilities/StaticInit.h"

bool VertexDataFuzzOneInput(const uint8_t* data, size_t size);
bool MeshReadFuzzOneInput(const uint8_t* data, size_t size);
bool CompressedMeshFuzzOneInput(const uint8_t* data, size_t size);

// Well-formed inputs made by the engine's own writers.
std::vector<std::vector<uint8_t> > BuildVertexDataFuzzSamples();
std::vector<std::vector<uint8_t> > BuildMeshReadFuzzSamples();
std::vector<std::vector<uint8_t> > BuildCompressedMeshFuzzSamples();

// Starts the object model with the Mesh class (the standalone fuzz targets).
inline void StartMeshFuzzEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    RegisterMessageStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    BindBaseClasses();
    BindMeshClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    GetMessageHandler().Initialize(&NativeType::Object);
    GetTypeRegistry().CallStaticInitialize();
}
