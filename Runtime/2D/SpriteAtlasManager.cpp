// vivov: own unit (xxHash is included inline)
#include "Runtime/2D/SpriteAtlasManager.h"

#include <algorithm>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Runtime.h"

namespace
{
template<class T>
T* FindLiveObject(int32_t id)
{
    Object* o = id != 0 ? Object::IDToPointerMaybeThreaded(id, false) : nullptr;
    return o != nullptr && o->Is<T>() ? static_cast<T*>(o) : nullptr;
}

void InsertSortedUnique(std::vector<int32_t>& list, int32_t id)
{
    auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// The script method, or null while no script runtime is up.
Scripting::MethodPtr AtlasScriptMethod(CoreScriptingClassIndex index)
{
    return Managed::IsRuntimeInitialized() ? GetCoreScriptingClasses().GetMethod(index) : nullptr;
}

void SpriteAtlasManagerUpdateEntry()
{
    GetSpriteAtlasManager().Update();
}
} // namespace

uint32_t SpriteAtlasTagHash::operator()(const core::string& tag) const
{
    return XXH32(tag.data(), tag.size(), 0x8F37154Bu);
}

SpriteAtlasManager::SpriteAtlasManager()
    : m_AtlasesByTag(kMemSpriteAtlas)
    , m_PendingSpritesByTag(kMemSpriteAtlas)
{
}

SpriteAtlasManager& GetSpriteAtlasManager()
{
    static SpriteAtlasManager* s_Manager = new SpriteAtlasManager();
    return *s_Manager;
}

void InstallSpriteAtlasManagerUpdate()
{
    SetPlayerLoopSlot(kPlayerLoop_EarlyUpdate_SpriteAtlasManagerUpdate, &SpriteAtlasManagerUpdateEntry);
}

void SpriteAtlasManager::Clear()
{
    m_AtlasesByTag.clear();
    m_PendingSpritesByTag.clear();
    m_RequestedTags.clear();
    m_RequestPending = false;
    m_PurgeNeeded = false;
}

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(Sprite& sprite)
{
    std::vector<int32_t> found;
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        auto it = m_AtlasesByTag.find(tag);
        if (it == m_AtlasesByTag.end())
            continue;
        for (int32_t id : it->second)
        {
            if (FindLiveObject<SpriteAtlas>(id) != nullptr)
                found.push_back(id);
            else
                m_PurgeNeeded = true;
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.empty())
    {
        AddPendingSprite(sprite);
        return nullptr;
    }
    if (found.size() > 1)
    {
        core::string tags;
        for (int32_t id : found)
        {
            tags += FindLiveObject<SpriteAtlas>(id)->GetTag();
            tags += ",";
        }
        WarningString(FormatString("Sprite %s matches more than one atlases (%s). Default to first atlas.", sprite.GetName(), tags.c_str()).c_str());
    }
    return FindLiveObject<SpriteAtlas>(found.front());
}

void SpriteAtlasManager::AddPendingSprite(Sprite& sprite)
{
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        auto it = m_PendingSpritesByTag.find(tag);
        if (it != m_PendingSpritesByTag.end())
        {
            it->second.push_back(sprite.GetInstanceID());
            continue;
        }
        m_PendingSpritesByTag[tag].push_back(sprite.GetInstanceID());
        if (std::find(m_RequestedTags.begin(), m_RequestedTags.end(), tag) == m_RequestedTags.end())
        {
            m_RequestedTags.push_back(tag);
            m_RequestPending = true;
        }
    }
}

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = FindLiveObject<SpriteAtlas>(atlasInstanceID);
    if (atlas == nullptr)
        return;
    const core::string tag = atlas->GetTag();
    InsertSortedUnique(m_AtlasesByTag[tag], atlasInstanceID);
    auto pending = m_PendingSpritesByTag.find(tag);
    if (pending != m_PendingSpritesByTag.end())
    {
        std::vector<int32_t> sprites;
        sprites.swap(pending->second);
        m_PendingSpritesByTag.erase(tag);
        for (int32_t id : sprites)
            if (Sprite* s = FindLiveObject<Sprite>(id))
                s->SetSpriteAtlas(atlas);
    }
    if (Scripting::MethodPtr post = AtlasScriptMethod(kCore_SpriteAtlasManager_PostRegisteredAtlas))
    {
        ScriptingInvocation invocation(post);
        invocation.logException = false;
        invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(atlas));
        Scripting::ObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            LogScriptingException(exception, atlasInstanceID, "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback. ");
    }
}

void SpriteAtlasManager::DispatchAtlasRequests()
{
    if (m_RequestedTags.empty())
        return;
    std::stable_sort(m_RequestedTags.begin(), m_RequestedTags.end(),
                     [](const core::string& a, const core::string& b) { return std::string_view(a.data(), a.size()) < std::string_view(b.data(), b.size()); });
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    Scripting::MethodPtr request = AtlasScriptMethod(kCore_SpriteAtlasManager_RequestAtlas);
    // A copy: a listener registering an atlas may not touch the list, but scripts can reach us.
    const std::vector<core::string> tags = m_RequestedTags;
    for (const core::string& tag : tags)
    {
        bool taken = false;
        if (request != nullptr)
        {
            ScriptingInvocation invocation(request);
            invocation.logException = false;
            invocation.arguments.AddString(tag.c_str());
            Scripting::ObjectPtr exception = nullptr;
            taken = invocation.InvokeBoolean(&exception);
            if (exception != nullptr)
            {
                LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback. ");
                m_RequestPending = false;
                return;
            }
        }
        if (!taken)
        {
            WarningString(FormatString("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.", tag.c_str()).c_str());
            m_RequestPending = false;
            return;
        }
    }
    m_RequestedTags.clear();
    m_RequestPending = false;
}

void SpriteAtlasManager::PurgeDeadAtlases()
{
    std::vector<core::string> emptied;
    for (auto& entry : m_AtlasesByTag)
    {
        std::vector<int32_t>& ids = entry.second;
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return FindLiveObject<SpriteAtlas>(id) == nullptr; }), ids.end());
        if (ids.empty())
            emptied.push_back(entry.first);
    }
    for (const core::string& tag : emptied)
        m_AtlasesByTag.erase(tag);
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
    {
        PurgeDeadAtlases();
        m_PurgeNeeded = false;
    }
    if (m_RequestPending)
        DispatchAtlasRequests();
}

// ---- script calls ----

namespace
{
// Static: a null or destroyed atlas is registered as no atlas, which does nothing.
void SpriteAtlasManagerRegister(Scripting::ObjectPtr atlas)
{
    Object* native = atlas != nullptr ? GetCachedPtrFromScriptingWrapper(atlas) : nullptr;
    GetSpriteAtlasManager().Register(native != nullptr ? native->GetInstanceID() : 0);
}

bool SpriteAtlasCanBindTo(Scripting::ObjectPtr self, Scripting::ObjectPtr sprite)
{
    SpriteAtlas* atlas = GetSelfOrRaise<SpriteAtlas>(self);
    // No sprite answers false rather than raising.
    Sprite* s = sprite != nullptr ? static_cast<Sprite*>(GetNativePtrFromScriptingWrapper(sprite)) : nullptr;
    return atlas->CanBindTo(s);
}
} // namespace

void RegisterSpriteAtlasInternalCalls()
{
    AddInternalCall("VivovEngine.U2D.SpriteAtlasManager::Register", reinterpret_cast<const void*>(&SpriteAtlasManagerRegister));
    AddInternalCall("VivovEngine.U2D.SpriteAtlas::CanBindTo", reinterpret_cast<const void*>(&SpriteAtlasCanBindTo));
}
