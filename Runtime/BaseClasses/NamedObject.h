#pragma once
// NamedObject: the base of assets that carry their own name (textures, meshes, sprites, materials,
// clips, ...). The name is a shared constant string: common names cost no allocation.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/SharedConstantString.h"

class NamedObject : public EditorExtension
{
    DECLARE_NATIVE_CLASS(NamedObject, EditorExtension, NamedObject)
public:
    // Meta flags of the serialized "m_Name" field.
    static constexpr uint32_t kNameMetaFlags = 0x80001;

    explicit NamedObject(MemLabelId label);
    ~NamedObject() override = default;

    // Never null; "" for the empty name.
    const char* GetName() const override { return m_Name.c_str(); }
    // Takes the text under the object's own memory label; the same text again changes nothing.
    void SetName(const char* name) override;
    const SharedConstantString& GetNameString() const { return m_Name; }
    // Names that come from loading are kept under the string label.
    void SetNameFromLoad(const char* text, size_t length);

    // Object part, then "m_Name".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name", kNameMetaFlags);
    }

protected:
    SharedConstantString m_Name;
};

// Binds NamedObject's factory (abstract: produces nothing) and those of the other base classes of this
// library (EditorExtension, GameManager, GlobalGameManager, LevelGameManager). Call before
// RegisterAllClasses.
void BindBaseClasses();
