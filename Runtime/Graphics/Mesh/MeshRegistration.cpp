// Registration of the mesh class: its factory, its five transfers and its identifier generator.

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshTransfer.h"
#include "serialization/ObjectTransferRegistration.h"

void BindMeshClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<Mesh>;
    binding.size = sizeof(Mesh);
    BindNativeClass(NativeType::Mesh, binding);
    RegisterObjectTransfer<Mesh>();
}
