#pragma once
// One input event (mouse, touch, key) and the process-wide first-in, first-out queue of them that
// the immediate-mode GUI delivers once per frame and scripts can pop. Events are stored by value;
// each event owns its own copy of its command name. The queue is emptied at the end of every frame.

#include <cstdint>
#include <deque>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Math/Vector2.h"

struct InputEvent
{
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kIgnore = 11, // a freshly constructed event
        kUsed = 12,   // marked as used by the GUI layer
    };
    enum Modifiers : int32_t
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
    };

    int64_t type = kIgnore;
    Vector2f mousePosition;  // pixels, y counted from the top of the screen
    Vector2f delta;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0; // UTF-16 code unit
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    char* commandName = nullptr; // owned; null when none
    bool flag = false;

    explicit InputEvent(int32_t display = 0) : displayIndex(display) {}
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Copies the text into a buffer the event owns (null clears it).
    void SetCommandName(const char* name);
};

class GUIEventManager
{
public:
    // Appends a copy; the types 9, 10, 11, 15, 16, 20 and 21 are dropped silently.
    void QueueEvent(const InputEvent& event);
    // False when empty; otherwise moves the oldest event into `destination`.
    bool GetNextEvent(InputEvent& destination);
    int32_t GetEventCount() const { return static_cast<int32_t>(m_Events.size()); }
    // position must be below the count.
    InputEvent& GetEventAt(int32_t position) { return m_Events[static_cast<size_t>(position)]; }
    // position must be below the count; the others keep their order.
    void RemoveEventAt(int32_t position);
    // The newest queued event of that display, or null.
    InputEvent* FindLastEventForDisplay(int32_t displayIndex);
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent, stl_allocator<InputEvent, kMemInputId> > m_Events;
};

// The process-wide queue; it exists from start-up on.
GUIEventManager& GetGUIEventManager();
// Adds the queue's start-up record (group "Managers", name "GUIEventManager").
void RegisterGUIEventManagerStaticInit();
