// Registration of the renderer base class: its class initialisation (layer-change handler, the
// parent-hierarchy system), the hidden identity transform and the transfers.

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "serialization/ObjectTransferRegistration.h"
#include "Runtime/Transform/Transform.h"

namespace
{
void RendererStaticInitialize()
{
    Renderer::InitializeClass();
}
void RendererPostInitialize()
{
    Renderer::PostInitializeClass();
}
void RendererCleanup()
{
    Renderer::CleanupClass();
}
} // namespace

void BindRendererClasses()
{
    NativeClassBinding binding;
    binding.factory = nullptr; // abstract
    binding.size = sizeof(Renderer);
    binding.callbacks.staticInitialize = &RendererStaticInitialize;
    binding.callbacks.postInitialize = &RendererPostInitialize;
    binding.callbacks.cleanup = &RendererCleanup;
    BindNativeClass(NativeType::Renderer, binding);
    RegisterObjectTransfer<Renderer>();
}
