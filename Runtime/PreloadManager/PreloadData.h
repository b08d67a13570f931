#pragma once
// The object, stored with local identifier 1 in each shared-assets file, that lists the assets a
// scene (or the global managers) needs first.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadData : public NamedObject
{
    DECLARE_NATIVE_CLASS(PreloadData, NamedObject, PreloadData)
public:
    explicit PreloadData(MemLabelId label) : NamedObject(label) {}
    // A list of what to load, never an asset a scan should look at.
    bool IsSkippedByUnusedAssetScan() const override { return true; }
    ~PreloadData() override = default;

    dynamic_array<PPtr<Object> > m_Assets;
    dynamic_array<core::string> m_Dependencies;
    bool m_ExplicitDataLayout = false;

    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Align();
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
        transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
    }
};

// Binds the class's factory and transfer, and lets the global-manager loader read its asset list.
// Call before RegisterAllClasses.
void BindPreloadDataClass();
