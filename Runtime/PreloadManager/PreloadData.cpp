#include "Runtime/PreloadManager/PreloadData.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
void PreloadDataAssetIDs(Object* preload, dynamic_array<int32_t>& ids)
{
    if (preload != nullptr && preload->IsDerivedFrom(&NativeType::PreloadData))
        static_cast<PreloadData*>(preload)->GetAssetInstanceIDs(ids);
}
} // namespace

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    for (const PPtr<Object>& asset : m_Assets)
        out.push_back(asset.GetInstanceID());
}

void BindPreloadDataClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<PreloadData>;
    binding.size = sizeof(PreloadData);
    BindNativeClass(NativeType::PreloadData, binding);
    RegisterObjectTransfer<PreloadData>();
    SetPreloadDataAssetIDsFunc(&PreloadDataAssetIDs);
}
