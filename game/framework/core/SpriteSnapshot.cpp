#include "game/framework/core/SpriteSnapshot.h"

#include <algorithm>
#include <vector>

#include "game/framework/core/GameLog.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Texture.h"

namespace GameFramework
{
namespace
{
bool Live(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }

Managed::String* ToJson(Managed::ManagedObject* object)
{
    using Fn = Managed::String* (*)(Managed::ManagedObject*, bool);
    return VivovEngine::Bound<"VivovEngine.JsonUtility::ToJsonInternal", Fn>()(object, false);
}

SpriteList* FromJson(Managed::String* json)
{
    using Fn = Managed::ManagedObject* (*)(Managed::String*, Managed::ManagedObject*, Managed::ManagedObject*);
    if (json == nullptr || json->GetLength() == 0)
        return nullptr;
    Managed::ManagedObject* o = VivovEngine::Bound<"VivovEngine.JsonUtility::FromJsonInternal", Fn>()(
        json, nullptr, Managed::ManagedClassOf<SpriteList>::Get()->GetTypeObject());
    return static_cast<SpriteList*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<SpriteList>::Get()));
}
} // namespace

SpriteSnapshot* SpriteSnapshot::New(Managed::ArrayOf<VivovEngine::SpriteRenderer*> renderers)
{
    auto* s = Managed::New<SpriteSnapshot>();
    s->IsLoaded = true;
    const int32_t count = renderers != nullptr ? renderers->GetLength() : 0;
    auto* list = Managed::New<SpriteList>();
    list->Sprites = Managed::ArrayOf<VivovEngine::Sprite*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        VivovEngine::SpriteRenderer* r = renderers->GetUnchecked(i);
        if (r == nullptr)
            Managed::RaiseNullReference();
        list->Sprites->GetUnchecked(i) = r->sprite();
    }
    s->Json = ToJson(list);
    s->Renderers = renderers;
    return s;
}

void SpriteSnapshot::Release()
{
    if (!IsLoaded)
        return;
    std::vector<VivovEngine::Texture2D*> textures;
    PlaceholderSettings* placeholder = PlaceholderSettings::Instance();
    const int32_t count = Renderers != nullptr ? Renderers->GetLength() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        VivovEngine::SpriteRenderer* r = Renderers->GetUnchecked(i);
        if (!Live(r))
            continue;
        VivovEngine::Sprite* sprite = r->sprite();
        if (!Live(sprite))
            continue;
        VivovEngine::Texture2D* texture = sprite->texture();
        if (Live(texture) && std::find(textures.begin(), textures.end(), texture) == textures.end())
            textures.push_back(texture);
        if (placeholder != nullptr)
            r->set_sprite(placeholder->PlaceholderSprite);
    }
    for (VivovEngine::Texture2D* t : textures)
        VivovEngine::Resources::UnloadAsset(t);
    IsLoaded = false;
}

void SpriteSnapshot::Restore()
{
    if (IsLoaded)
        return;
    SpriteList* list = FromJson(Json);
    if (list == nullptr)
    {
        GameLog::LogError(std::string("SpriteSnapshot: the recorded sprite list could not be read"));
        return;
    }
    const int32_t sprites = list->Sprites != nullptr ? list->Sprites->GetLength() : 0;
    const int32_t renderers = Renderers != nullptr ? Renderers->GetLength() : 0;
    for (int32_t i = 0; i < sprites; ++i)
    {
        // A list longer than the renderers would index past them: the extra sprites have no renderer.
        if (i < renderers && Live(Renderers->GetUnchecked(i)))
            Renderers->GetUnchecked(i)->set_sprite(list->Sprites->GetUnchecked(i));
    }
    IsLoaded = true;
}

void RegisterSpriteSnapshotClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<SpriteList>(image, "", "SpriteList").Serializable().Field("Sprites", &SpriteList::Sprites);
    auto placeholder = DefineClass<PlaceholderSettings>(image, "", "PlaceholderSettings").Field("PlaceholderSprite", &PlaceholderSettings::PlaceholderSprite);
    Singleton<PlaceholderSettings>::RegisterMessages(placeholder);
    DefineClass<SpriteSnapshot>(image, "", "SpriteSnapshot")
        .Field("Json", &SpriteSnapshot::Json)
        .Field("IsLoaded", &SpriteSnapshot::IsLoaded)
        .Field("Renderers", &SpriteSnapshot::Renderers);
}
} // namespace GameFramework
