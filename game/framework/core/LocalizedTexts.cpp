#include "game/framework/core/LocalizedTexts.h"

#include "game/framework/core/ComponentExtensions.h"
#include "game/services/text/Localization.h"
#include "platform/managed/Registration.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmVariables.h"
#include "statemachine/runtime/StateKitFSM.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/UI/Graphic.h"
#include "scripting/engine/richtext/layout/RichTextTextBase.h"

namespace GameFramework
{
void LocalizedFsmString::Awake()
{
    ComponentExtensions::TryGetComponent<StateKit::StateKitFSM>(gameObject(), target);
}

void LocalizedFsmString::Start()
{
    Apply();
}

void LocalizedFsmString::Apply()
{
    Managed::String* text = nullptr;
    if (!GameServices::Localization::TryGetText(key, text))
        return;
    if (target == nullptr)
        Managed::RaiseNullReference();
    StateKit::FsmVariables* variables = target->get_FsmVariables();
    StateKit::NamedVariable* variable = variables != nullptr ? variables->FindVariable(variableName) : nullptr;
    if (variable == nullptr || variable->VariableType() != StateKit::FsmVariableType::String)
        Managed::RaiseNullReference();
    static_cast<StateKit::FsmStringVariable*>(variable)->set_Value(text);
}

void LocalizedUIText::SetKey(Managed::String* value)
{
    key = value;
    Refresh();
}

void LocalizedUIText::Refresh()
{
    Managed::String* text = nullptr;
    if (!GameServices::Localization::TryGetText(key, text))
        return;
    if (VivovEngine::Object::op_Implicit(target))
        target->set_text(text);
}

void LocalizedUIText::Awake()
{
    ComponentExtensions::TryGetComponent<VivovEngine::UI::Text>(gameObject(), target);
}

void LocalizedUIText::Start()
{
    Refresh();
}

void LanguageLayout::Construct()
{
    entries = Managed::List<LanguageLayoutEntry*>::New();
}

void LanguageLayout::Start()
{
    GameServices::LanguageTable* current = GameServices::Localization::get_Current();
    if (current == nullptr || entries == nullptr)
        return;
    for (int32_t i = 0; i < entries->GetCount(); ++i)
    {
        LanguageLayoutEntry* entry = entries->Get(i);
        const char* name = GameServices::LanguageName(entry->language);
        if (name == nullptr || current->language == nullptr || Managed::ToUTF8(current->language) != name)
            continue;
        if (auto* text = VivovEngine::GameObject::GetComponent<VivovEngine::UI::Text>(gameObject());
            VivovEngine::Object::op_Implicit(text))
        {
            text->set_fontSize(entry->fontSize);
            text->set_lineSpacing(entry->lineSpacing);
            if (auto* rect = VivovEngine::GameObject::GetComponent<VivovEngine::RectTransform>(gameObject());
                VivovEngine::Object::op_Implicit(rect))
                rect->set_anchoredPosition(VivovEngine::Vector2{entry->x, entry->y});
            continue;
        }
        if (auto* mesh = VivovEngine::GameObject::GetComponent<VivovEngine::TextMesh>(gameObject());
            VivovEngine::Object::op_Implicit(mesh))
        {
            mesh->set_fontSize(entry->fontSize);
            mesh->set_lineSpacing(entry->lineSpacing);
            transform()->set_localPosition(VivovEngine::Vector3{entry->x, entry->y, 0});
        }
    }
}

namespace
{
void RegisterLocalizedUITextClasses(Managed::Image* image)
{
    Managed::DefineClass<LocalizedUIText>(image, "", "LocalizedUIText")
        .Field("target", &LocalizedUIText::target)
        .Field("key", &LocalizedUIText::key)
        .Method("get_Key", &LocalizedUIText::Key)
        .Method("SetKey", &LocalizedUIText::SetKey)
        .Method("Refresh", &LocalizedUIText::Refresh)
        .Method("Awake", &LocalizedUIText::Awake)
        .Method("Start", &LocalizedUIText::Start);
    Managed::DefineClass<LanguageLayoutEntry>(image, "", "LanguageLayoutEntry")
        .Serializable()
        .Field("language", &LanguageLayoutEntry::language)
        .Field("fontSize", &LanguageLayoutEntry::fontSize)
        .Field("lineSpacing", &LanguageLayoutEntry::lineSpacing)
        .Field("x", &LanguageLayoutEntry::x)
        .Field("y", &LanguageLayoutEntry::y);
    Managed::DefineClass<LanguageLayout>(image, "", "LanguageLayout")
        .Constructor(&LanguageLayout::Construct)
        .Field("entries", &LanguageLayout::entries)
        .Method("Start", &LanguageLayout::Start);
}
} // namespace

void LocalizedTextMesh::Awake()
{
    ComponentExtensions::TryGetComponent<VivovEngine::TextMesh>(gameObject(), target);
}

void LocalizedTextMesh::Start()
{
    Apply();
}

namespace
{
// The text mesh and the rich text take the key's text through their text setter; a key without a
// text changes nothing, and with a text a missing target raises a null reference.
template<class Target>
void SetKeyText(Managed::String* key, Target* target)
{
    Managed::String* text = nullptr;
    if (!GameServices::Localization::TryGetText(key, text))
        return;
    if (target == nullptr)
        Managed::RaiseNullReference();
    target->set_text(text);
}
} // namespace

void LocalizedTextMesh::Apply()
{
    SetKeyText(key, target);
}

void LocalizedRichText::Awake()
{
    ComponentExtensions::TryGetComponent<RichText::RichTextTextBase>(gameObject(), target);
}

void LocalizedRichText::Start()
{
    Apply();
}

void LocalizedRichText::Apply()
{
    SetKeyText(key, target);
}

void RegisterLocalizedTextClasses(Managed::Image* image)
{
    RegisterLocalizedUITextClasses(image);
    Managed::DefineClass<LocalizedFsmString>(image, "", "LocalizedFsmString")
        .Field("target", &LocalizedFsmString::target)
        .Field("variableName", &LocalizedFsmString::variableName)
        .Field("key", &LocalizedFsmString::key)
        .Method("Awake", &LocalizedFsmString::Awake)
        .Method("Start", &LocalizedFsmString::Start);
    Managed::DefineClass<LocalizedTextMesh>(image, "", "LocalizedTextMesh")
        .Field("target", &LocalizedTextMesh::target)
        .Field("key", &LocalizedTextMesh::key)
        .Method("Awake", &LocalizedTextMesh::Awake)
        .Method("Start", &LocalizedTextMesh::Start);
    RichText::RegisterRichTextLayoutClasses(image);
    Managed::DefineClass<LocalizedRichText>(image, "", "LocalizedRichText")
        .Field("target", &LocalizedRichText::target)
        .Field("key", &LocalizedRichText::key)
        .Method("Awake", &LocalizedRichText::Awake)
        .Method("Start", &LocalizedRichText::Start);
}
} // namespace GameFramework
