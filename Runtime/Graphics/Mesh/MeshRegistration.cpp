// Registration of the mesh class: its factory, its five transfers, and the graphics start-up and
// device clean-up work of meshes and vertex formats.

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshTransfer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
void OnGfxDeviceCleanup(GfxDevice* device)
{
    ReleaseAllMeshDeviceData();
    ReleaseTransientDeviceResources(*device);
    StaticVertexFormat::CleanupAll();
}

void OnGfxDeviceFrameEnd(GfxDevice*)
{
    RecycleFrameTransientBuffers();
}
} // namespace

void BindMeshClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<Mesh>;
    binding.size = sizeof(Mesh);
    BindNativeClass(NativeType::Mesh, binding);
    RegisterObjectTransfer<Mesh>();
    // Static vertex formats resolve once the device exists; device buffers of meshes go before it.
    CallbackArray<>& graphicsStarted = GetGlobalCallbacks().initializedEngineGraphics;
    if (!graphicsStarted.IsRegistered(&StaticVertexFormat::InitializeAll))
        graphicsStarted.Register(&StaticVertexFormat::InitializeAll);
    CallbackArray<GfxDevice*>& cleanup = GetGfxDeviceCleanupCallbacks();
    if (!cleanup.IsRegistered(&OnGfxDeviceCleanup))
        cleanup.Register(&OnGfxDeviceCleanup);
    CallbackArray<GfxDevice*>& frameEnd = GetGfxDeviceFrameEndCallbacks();
    if (!frameEnd.IsRegistered(&OnGfxDeviceFrameEnd))
        frameEnd.Register(&OnGfxDeviceFrameEnd);
}
