// Tags, layers and sorting layers.

#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const core::string& SharedEmptyString()
{
    static const core::string s_Empty;
    return s_Empty;
}

const char* const kUnknownSortingLayer = "<unknown layer>";
} // namespace

TagManager::TagManager(MemLabelId label)
    : GlobalGameManager(label)
    , m_SortingLayers(kMemDynamicArray)
{
    m_StringToTag = VIVOV_NEW(NameToNumber, kMemResource);
    m_TagToString = VIVOV_NEW(NumberToName, kMemResource);
    m_StringToLayer = VIVOV_NEW(NameToNumber, kMemResource);
    TagManager::Reset();
}

TagManager::~TagManager()
{
    VIVOV_DELETE(m_StringToTag, kMemResource);
    VIVOV_DELETE(m_TagToString, kMemResource);
    VIVOV_DELETE(m_StringToLayer, kMemResource);
}

void TagManager::Reset()
{
    Super::Reset();
    m_StringToTag->clear();
    m_TagToString->clear();
    m_StringToLayer->clear();
    for (core::string& name : m_LayerNames)
        name = core::string();

    m_SortingLayers.clear();
    m_SortingLayers.emplace_back();
    m_SortingLayers.back().name = "Default";
    m_SortingLayers.back().uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

#define DO_TAG(number, name) RegisterTag(number, core::string(name));
#include "Runtime/BaseClasses/BuiltinTagsAndLayers.def"
#undef DO_TAG
#define DO_LAYER(number, name) RegisterLayer(number, core::string(name));
#include "Runtime/BaseClasses/BuiltinTagsAndLayers.def"
#undef DO_LAYER
}

void TagManager::RegisterTag(int32_t tag, const core::string& name)
{
    bool nameInserted = m_StringToTag->emplace(name, tag).second;
    if (!nameInserted && !name.empty())
        DebugStringToFile((core::string("Default GameObject Tag: ") + name + " already registered").c_str(), "", __LINE__, kLog, GetInstanceID());
    bool numberInserted = m_TagToString->emplace(tag, name).second;
    if (!numberInserted)
        DebugStringToFile((core::string("Default GameObject Tag for name: ") + name + " already registered").c_str(), "", __LINE__, kLog, GetInstanceID());
}

void TagManager::RegisterLayer(int32_t layer, const core::string& name)
{
    bool nameInserted = m_StringToLayer->emplace(name, layer).second;
    if (!nameInserted && !name.empty())
        DebugStringToFile((core::string("Default GameObject BitMask: ") + name + " already registered").c_str(), "", __LINE__, kLog, GetInstanceID());
    if (layer < 0 || layer >= kLayerCount)
        return;
    if (!m_LayerNames[layer].empty())
    {
        DebugStringToFile((core::string("Default GameObject BitMask for name: ") + name + " already registered").c_str(), "", __LINE__, kLog, GetInstanceID());
        return;
    }
    m_LayerNames[layer] = name;
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.uniqueID == 0)
            return;
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
}

void TagManager::RecomputeDefaultSortingLayerIndex()
{
    m_DefaultSortingLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int32_t>(i);
            return;
        }
    }
}

int32_t TagManager::StringToTag(const core::string& name) const
{
    auto it = m_StringToTag->find(name);
    return it != m_StringToTag->end() ? it->second : -1;
}

const core::string& TagManager::TagToString(int32_t tag) const
{
    auto it = m_TagToString->find(tag);
    return it != m_TagToString->end() ? it->second : SharedEmptyString();
}

int32_t TagManager::StringToLayer(const core::string& name) const
{
    auto it = m_StringToLayer->find(name);
    return it != m_StringToLayer->end() ? it->second : -1;
}

const core::string& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= static_cast<uint32_t>(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return SharedEmptyString();
    }
    return m_LayerNames[layer];
}

core::string TagManager::GetSortingLayerNameFromValue(int32_t value) const
{
    int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return core::string(kUnknownSortingLayer);
    return m_SortingLayers[static_cast<size_t>(index)].name;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.name == name)
            return e.uniqueID;
    return 0;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.uniqueID == uniqueID)
            return true;
    return false;
}

void TagManager::CollectUserTagsForWrite(bool writing, bool skipEmpty, dynamic_array<core::string>& out) const
{
    size_t lost = 0;
    for (auto it = m_TagToString->lower_bound(kFirstUserTag); it != m_TagToString->end(); ++it)
    {
        if (it->first > kLastWrittenUserTag)
        {
            ++lost;
            continue;
        }
        if (skipEmpty && it->second.empty())
            continue;
        out.push_back(it->second);
    }
    // The stored form numbers user tags 20000-30000; anything beyond cannot be written back, so the
    // loss is at least made visible.
    if (writing && lost != 0)
    {
        ErrorStringObject(FormatString("%zu user tags above tag number %d cannot be saved and were left out.", lost,
                                       static_cast<int>(kLastWrittenUserTag)).c_str(),
                          GetInstanceID());
    }
}

void TagManager::RegisterUserLayers(const dynamic_array<core::string>& names)
{
    size_t count = names.size() < static_cast<size_t>(kLayerCount) ? names.size() : static_cast<size_t>(kLayerCount);
    for (size_t i = kFirstUserLayer; i < count; ++i)
        RegisterLayer(static_cast<int32_t>(i), names[i]);
}

void TagManager::GetLayerNames(dynamic_array<core::string>& out) const
{
    out.clear();
    for (const core::string& name : m_LayerNames)
        out.push_back(name);
}

core::string TagManager::FormatLayerField(const char* format, int layer)
{
    return FormatString(format, layer);
}

TagManager* GetTagManagerPtr()
{
    return static_cast<TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}

TagManager& GetTagManager()
{
    return *GetTagManagerPtr();
}

int32_t StringToTag(const core::string& name)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->StringToTag(name) : -1;
}

const core::string& TagToString(int32_t tag)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->TagToString(tag) : SharedEmptyString();
}

int32_t StringToLayer(const core::string& name)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->StringToLayer(name) : -1;
}

const core::string& LayerToString(uint32_t layer)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->LayerToString(layer) : SharedEmptyString();
}

core::string GetSortingLayerNameFromValue(int32_t value)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->GetSortingLayerNameFromValue(value) : core::string(kUnknownSortingLayer);
}

uint32_t GetSortingLayerUniqueIDFromValue(int32_t value)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->GetSortingLayerUniqueIDFromValue(value) : 0;
}

uint32_t GetSortingLayerUniqueIDFromName(const core::string& name)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->GetSortingLayerUniqueIDFromName(name) : 0;
}

int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->GetSortingLayerValueFromUniqueID(uniqueID) : 0;
}

bool IsSortingLayerUniqueIDValid(uint32_t uniqueID)
{
    TagManager* m = GetTagManagerPtr();
    return m != nullptr ? m->IsSortingLayerUniqueIDValid(uniqueID) : uniqueID == 0;
}

void BindTagManagerClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<TagManager>;
    binding.size = sizeof(TagManager);
    BindNativeClass(NativeType::TagManager, binding);
}

void TagManager::SetSortingLayers(const dynamic_array<SortingLayerEntry>& layers)
{
    m_SortingLayers = layers;
    EnsureDefaultSortingLayer();
    RecomputeDefaultSortingLayerIndex();
}
