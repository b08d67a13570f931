#pragma once
// The project-wide names of tags, layers and sorting layers. Game objects carry a 16-bit tag and a
// layer 0-31, renderers and canvases a sorting-layer unique ID; this manager turns those numbers
// into names and back. Built-in tags have small fixed numbers, user tags are numbered from 20000;
// layers 0-7 are built in, 8-31 belong to the user. Sorting layers form an ordered list whose
// position is the drawing order; a sorting layer's "value" is its position relative to "Default".
//
// Lookups answer -1, 0, "<unknown layer>" or an empty string for unknown names and numbers; reporting
// is left to the caller. The tables change only through Reset and the reads.

#include <cstdint>
#include <map>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TransferFieldRead.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 1;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name", 0);
        transfer.Align();
        transfer.Transfer(uniqueID, "uniqueID", 0);
    }
};

class TagManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(TagManager, GlobalGameManager, TagManager)
public:
    static constexpr int32_t kFirstUserTag = 20000;
    static constexpr int32_t kLastWrittenUserTag = 30000;
    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserLayer = 8;
    static constexpr int kTransferVersion = 2;
    // Write flag: leave empty user-tag names out of "tags".
    static constexpr uint32_t kTransferSkipEmptyTags = 0x1;

    explicit TagManager(MemLabelId label);
    ~TagManager() override;

    // Empties the tables and installs the built-in tags, layers and the "Default" sorting layer.
    void Reset() override;
    bool IsSkippedByUnusedAssetScan() const override { return true; }

    // Maps name <-> number; a duplicate name or number is logged and the first registration kept.
    void RegisterTag(int32_t tag, const core::string& name);
    // Maps the name to the layer and names the slot; a slot that already has a name keeps it.
    void RegisterLayer(int32_t layer, const core::string& name);
    // Inserts "Default" with unique ID 0 at the front when no sorting layer has unique ID 0.
    void EnsureDefaultSortingLayer();

    // -1 when the name is not registered.
    int32_t StringToTag(const core::string& name) const;
    // Valid until the tables next change; empty for an unregistered number.
    const core::string& TagToString(int32_t tag) const;
    // -1 when the name is not registered.
    int32_t StringToLayer(const core::string& name) const;
    // The slot's name (possibly empty); above 31 logs "Layer index out of bounds" and answers empty.
    const core::string& LayerToString(uint32_t layer) const;

    core::string GetSortingLayerNameFromValue(int32_t value) const;
    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    uint32_t GetSortingLayerUniqueIDFromName(const core::string& name) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;

    // Replaces the sorting-layer list (as a load would), keeping a "Default" layer with ID 0.
    void SetSortingLayers(const dynamic_array<SortingLayerEntry>& layers);
    size_t GetSortingLayerCount() const { return m_SortingLayers.size(); }
    const SortingLayerEntry& GetSortingLayer(size_t index) const { return m_SortingLayers[index]; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    // Serialized form, version 2: "tags", "layers" (32 names), "m_SortingLayers"; no base part.
    //
    // A transfer is any class with: IsReading(), IsWriting(), GetFlags(), SetVersion(int),
    // IsVersion(int) and IsVersionAtMost(int) (the stored version when reading), Align(), and
    // Transfer(value, name, metaFlags) for strings, unsigned ints, dynamic_array<T> of transferable T
    // and classes with their own Transfer; a converting read also answers LastFieldFound().
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    typedef std::map<core::string, int32_t, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, int32_t>, kMemPermanentId> > NameToNumber;
    typedef std::map<int32_t, core::string, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, core::string>, kMemPermanentId> > NumberToName;

    // The names written back under "tags": user tags 20000-30000 in increasing order. When writing,
    // tags beyond that range, which the stored form cannot hold, are reported.
    void CollectUserTagsForWrite(bool writing, bool skipEmpty, dynamic_array<core::string>& out) const;
    // Registers stored layer names 8 .. min(count, 32) - 1.
    void RegisterUserLayers(const dynamic_array<core::string>& names);
    void RecomputeDefaultSortingLayerIndex();
    void GetLayerNames(dynamic_array<core::string>& out) const;
    static core::string FormatLayerField(const char* format, int layer);

    NameToNumber* m_StringToTag;
    NumberToName* m_TagToString;
    NameToNumber* m_StringToLayer;
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex = 0;
};

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTransferVersion);
    if (transfer.IsReading())
    {
        Reset();

        dynamic_array<core::string> tags(kMemTempAlloc);
        transfer.Transfer(tags, "tags", 0);
        transfer.Align();
        if (WasLastFieldRead(transfer))
            for (size_t i = 0; i < tags.size(); ++i)
                RegisterTag(kFirstUserTag + static_cast<int32_t>(i), tags[i]);

        if (transfer.IsVersion(1))
        {
            // The first layout stored each layer as its own field.
            for (int i = 0; i < kLayerCount; ++i)
            {
                core::string name(m_LayerNames[i]);
                core::string field = i < kFirstUserLayer ? FormatLayerField("Builtin Layer %d", i) : FormatLayerField("User Layer %d", i);
                transfer.Transfer(name, field.c_str(), 0);
                transfer.Align();
                if (i >= kFirstUserLayer && WasLastFieldRead(transfer))
                    RegisterLayer(i, name);
            }
        }
        else
        {
            dynamic_array<core::string> layers(kMemTempAlloc);
            GetLayerNames(layers);
            transfer.Transfer(layers, "layers", 0);
            transfer.Align();
            if (WasLastFieldRead(transfer))
                RegisterUserLayers(layers);
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers", 0);
        transfer.Align();
        EnsureDefaultSortingLayer();
        RecomputeDefaultSortingLayerIndex();
    }
    else
    {
        dynamic_array<core::string> tags(kMemTempAlloc);
        CollectUserTagsForWrite(transfer.IsWriting(), transfer.IsWriting() && (transfer.GetFlags() & kTransferSkipEmptyTags) != 0, tags);
        transfer.Transfer(tags, "tags", 0);
        transfer.Align();

        dynamic_array<core::string> layers(kMemTempAlloc);
        GetLayerNames(layers);
        transfer.Transfer(layers, "layers", 0);
        transfer.Align();

        transfer.Transfer(m_SortingLayers, "m_SortingLayers", 0);
        transfer.Align();
    }
}

// The manager in context slot 2; null before the project settings are loaded.
TagManager* GetTagManagerPtr();
TagManager& GetTagManager();

// The free-standing lookups of the global manager (-1 / empty / 0 while it does not exist).
int32_t StringToTag(const core::string& name);
const core::string& TagToString(int32_t tag);
int32_t StringToLayer(const core::string& name);
const core::string& LayerToString(uint32_t layer);
core::string GetSortingLayerNameFromValue(int32_t value);
uint32_t GetSortingLayerUniqueIDFromValue(int32_t value);
uint32_t GetSortingLayerUniqueIDFromName(const core::string& name);
int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID);
bool IsSortingLayerUniqueIDValid(uint32_t uniqueID);

// Binds the class's factory to its class-table entry. Call before RegisterAllClasses.
void BindTagManagerClass();
