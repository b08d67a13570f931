// Input events and their queue.

#include "Runtime/Input/InputEvent.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/StaticInit.h"

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type)
    , mousePosition(other.mousePosition)
    , delta(other.delta)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , displayIndex(other.displayIndex)
    , flag(other.flag)
{
    SetCommandName(other.commandName);
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    flag = other.flag;
    SetCommandName(other.commandName);
    return *this;
}

InputEvent::~InputEvent()
{
    SetCommandName(nullptr);
}

void InputEvent::SetCommandName(const char* name)
{
    // The source may be our own buffer: copy before freeing.
    char* copy = nullptr;
    if (name != nullptr)
    {
        size_t n = std::strlen(name);
        copy = static_cast<char*>(VIVOV_MALLOC(kMemInput, n + 1));
        std::memcpy(copy, name, n + 1);
    }
    if (commandName != nullptr)
        VIVOV_FREE(kMemInput, commandName);
    commandName = copy;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    switch (event.type)
    {
        case 9: case 10: case 11: case 15: case 16: case 20: case 21:
            return;
        default:
            m_Events.push_back(event);
    }
}

bool GUIEventManager::GetNextEvent(InputEvent& destination)
{
    if (m_Events.empty())
        return false;
    destination = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEventAt(int32_t position)
{
    if (position < 0 || static_cast<size_t>(position) >= m_Events.size())
        return;
    m_Events.erase(m_Events.begin() + position);
}

InputEvent* GUIEventManager::FindLastEventForDisplay(int32_t displayIndex)
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == displayIndex)
            return &*it;
    return nullptr;
}

namespace
{
LazyStaticObject<GUIEventManager>& GUIEventManagerHolder()
{
    static LazyStaticObject<GUIEventManager> s_Holder(kMemInput, 0, "Managers", "GUIEventManager");
    return s_Holder;
}
} // namespace

GUIEventManager& GetGUIEventManager()
{
    return *GUIEventManagerHolder().Get();
}

void RegisterGUIEventManagerStaticInit()
{
    GUIEventManagerHolder();
}
