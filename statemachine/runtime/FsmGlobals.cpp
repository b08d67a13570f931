#include "statemachine/runtime/FsmGlobals.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "statemachine/runtime/FsmEvent.h"
#include "statemachine/runtime/FsmVariables.h"

namespace StateKit
{
using Managed::List;
using Managed::String;

bool FsmGlobals::s_Initialized = false;
bool FsmGlobals::s_IsPlayingInEditor = false;
bool FsmGlobals::s_IsPlaying = false;
bool FsmGlobals::s_IsEditor = false;
bool FsmGlobals::s_ForcePlayingMode = false;
FsmGlobals* FsmGlobals::s_Instance = nullptr;

StateKitPrefs* StateKitPrefs::s_Instance = nullptr;
Managed::ArrayOf<VivovEngine::Color> StateKitPrefs::s_FadedColors = nullptr;

namespace
{
// A fresh scriptable object made through the engine; a plain managed object when the engine
// cannot make one (no native object behind it, but the same fields and defaults).
template<class T>
T* CreateAsset()
{
    T* asset = nullptr;
    if (const Managed::Class* c = Managed::ManagedClassOf<T>::Get())
        asset = static_cast<T*>(Managed::IsInstanceOf(VivovEngine::ScriptableObject::CreateInstance(c->GetTypeObject()), c));
    return asset != nullptr ? asset : Managed::New<T>();
}

template<class T>
T* LoadAsset(const char* path)
{
    VivovEngine::Object* o = VivovEngine::Resources::Load(String::New(path), Managed::ManagedClassOf<T>::Get()->GetTypeObject());
    return static_cast<T*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<T>::Get()));
}
} // namespace

FsmGlobals::FsmGlobals()
{
    m_Variables = Managed::New<FsmVariables>();
    m_Events = List<String*>::New();
}

void FsmGlobals::InitSwitches()
{
    bool playing = VivovEngine::Application::isPlaying();
    bool editor = VivovEngine::Application::isEditor();
    s_IsPlayingInEditor = editor && playing;
    s_IsPlaying = playing || s_ForcePlayingMode;
    s_IsEditor = editor;
}

void FsmGlobals::Initialize()
{
    if (s_Initialized)
        return;
    InitSwitches();
    FsmGlobals* asset = LoadAsset<FsmGlobals>(kResourcePath);
    if (asset != nullptr && s_IsPlayingInEditor)
    {
        FsmGlobals* fresh = CreateAsset<FsmGlobals>();
        fresh->m_Variables = Managed::New<FsmVariables>(asset->m_Variables);
        fresh->m_Events = List<String*>::New();
        if (asset->m_Events != nullptr)
            for (int32_t i = 0; i < asset->m_Events->GetCount(); ++i)
                fresh->m_Events->Add(asset->m_Events->Get(i));
        s_Instance = fresh;
    }
    else if (asset != nullptr)
        s_Instance = asset;
    else
        s_Instance = CreateAsset<FsmGlobals>();
    // A stored asset may come without one of its fields: the rest of the runtime expects both.
    if (s_Instance->m_Variables == nullptr)
        s_Instance->m_Variables = Managed::New<FsmVariables>();
    if (s_Instance->m_Events == nullptr)
        s_Instance->m_Events = List<String*>::New();
    s_Initialized = true;
}

FsmGlobals* FsmGlobals::get_Instance()
{
    Initialize();
    if (s_Instance == nullptr)
    {
        // After ResetInstance alone: load again without touching the switches.
        s_Initialized = false;
        Initialize();
    }
    return s_Instance;
}

void FsmGlobals::AddGlobalEvent(String* name)
{
    List<String*>* events = get_Instance()->m_Events;
    if (events->IndexOf(name) < 0)
        events->Add(name);
}

void FsmGlobals::RemoveGlobalEvent(String* name)
{
    List<String*>* events = get_Instance()->m_Events;
    while (events->Remove(name))
    {
    }
}

FsmEvent* FsmGlobals::AddEvent(String* name)
{
    if (m_Events == nullptr)
        m_Events = List<String*>::New();
    if (m_Events->IndexOf(name) < 0)
        m_Events->Add(name);
    FsmEvent* e = FsmEvent::FindEvent(name);
    if (e == nullptr)
        e = FsmEvent::GetFsmEvent(name);
    e->set_IsGlobal(true);
    return e;
}

// ---- preferences ---------------------------------------------------------------------------------------

namespace
{
const char* const kDefaultColorNames[8] = {"Default", "Blue", "Cyan", "Green", "Yellow", "Orange", "Red", "Purple"};
}

VivovEngine::Color StateKitPrefs::DefaultColor(int32_t index)
{
    static const float kColors[8][3] = {{0.5f, 0.5f, 0.5f},
                                        {139 / 255.0f, 171 / 255.0f, 240 / 255.0f},
                                        {62 / 255.0f, 194 / 255.0f, 176 / 255.0f},
                                        {110 / 255.0f, 194 / 255.0f, 62 / 255.0f},
                                        {255 / 255.0f, 223 / 255.0f, 48 / 255.0f},
                                        {255 / 255.0f, 141 / 255.0f, 48 / 255.0f},
                                        {194 / 255.0f, 62 / 255.0f, 64 / 255.0f},
                                        {139 / 255.0f, 62 / 255.0f, 194 / 255.0f}};
    const float* c = kColors[index & 7];
    return VivovEngine::Color{c[0], c[1], c[2], 1.0f};
}

const char* StateKitPrefs::DefaultColorName(int32_t index)
{
    return kDefaultColorNames[index & 7];
}

StateKitPrefs::StateKitPrefs()
{
    m_Colors = Managed::ArrayOf<VivovEngine::Color>::New(kColorCount);
    m_ColorNames = Managed::ArrayOf<String*>::New(kColorCount);
    for (int32_t i = 0; i < kColorCount; ++i)
    {
        m_Colors->GetUnchecked(i) = i < 8 ? DefaultColor(i) : VivovEngine::Color{0.5f, 0.5f, 0.5f, 1.0f};
        m_ColorNames->GetUnchecked(i) = String::New(i < 8 ? kDefaultColorNames[i] : "");
    }
}

void StateKitPrefs::ResetDefaultColors()
{
    m_ExtraColor1 = VivovEngine::Color{239.0f / 255.0f, 88.0f / 255.0f, 2.0f / 255.0f, 1.0f};
    m_ExtraColor2 = VivovEngine::Color{253.0f / 255.0f, 150.0f / 255.0f, 4.0f / 255.0f, 1.0f};
    for (int32_t i = 0; i < 8; ++i)
    {
        (*m_Colors)[i] = DefaultColor(i);
        (*m_ColorNames)[i] = String::New(kDefaultColorNames[i]);
    }
}

StateKitPrefs* StateKitPrefs::get_Instance()
{
    // A stand-in made without the engine has no native object and never counts as destroyed.
    static bool s_EngineBacked = false;
    if (s_Instance == nullptr || (s_EngineBacked && !VivovEngine::Object::op_Implicit(s_Instance)))
    {
        VivovEngine::Object* o = VivovEngine::Resources::Load(String::New(kResourcePath));
        s_Instance = static_cast<StateKitPrefs*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<StateKitPrefs>::Get()));
        if (s_Instance == nullptr)
            s_Instance = CreateAsset<StateKitPrefs>();
        s_EngineBacked = s_Instance->GetNativePointer() != nullptr;
    }
    return s_Instance;
}

Managed::ArrayOf<VivovEngine::Color> StateKitPrefs::get_FadedColors()
{
    if (s_FadedColors == nullptr)
        UpdateFadedColors();
    return s_FadedColors;
}

void StateKitPrefs::UpdateFadedColors()
{
    Managed::ArrayOf<VivovEngine::Color> colors = get_Colors();
    int32_t n = colors != nullptr ? colors->GetLength() : 0;
    s_FadedColors = Managed::ArrayOf<VivovEngine::Color>::New(n);
    for (int32_t i = 0; i < n; ++i)
    {
        VivovEngine::Color c = colors->GetUnchecked(i);
        c.a = 0.5f;
        s_FadedColors->GetUnchecked(i) = c;
    }
}

} // namespace StateKit
