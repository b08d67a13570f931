// Key names and codes.

#include "Runtime/Input/KeyCodes.h"

#include <map>

#include "Runtime/Allocator/STLAllocator.h"

namespace
{
const char* const kKeyNames[kKeyCodeCount] = {
#define DO_KEY(code, name) name,
#include "Runtime/Input/KeyNames.def"
#undef DO_KEY
};

typedef std::map<core::string, int32_t, std::less<core::string>,
                 stl_allocator<std::pair<const core::string, int32_t>, kMemResourceId> > KeyNameMap;

KeyNameMap* g_KeyNameMap = nullptr;

const core::string& KeyNameString(int32_t code)
{
    // Engine strings borrowing the constant names: built once, never freed.
    static const core::string* s_Names = []() {
        core::string* names = static_cast<core::string*>(VIVOV_MALLOC(kMemResource, sizeof(core::string) * kKeyCodeCount));
        for (int32_t i = 0; i < kKeyCodeCount; ++i)
            new (&names[i]) core::string(core::borrow, kKeyNames[i], std::char_traits<char>::length(kKeyNames[i]));
        return names;
    }();
    return s_Names[code];
}
} // namespace

void InitializeKeyNameMap()
{
    if (g_KeyNameMap != nullptr)
        return;
    g_KeyNameMap = VIVOV_NEW(KeyNameMap, kMemResource);
    // Every code in increasing order, so a name given twice (only the empty one) keeps the last code.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        (*g_KeyNameMap)[core::string(kKeyNames[code])] = code;
}

void CleanupKeyNameMap()
{
    if (g_KeyNameMap == nullptr)
        return;
    VIVOV_DELETE(g_KeyNameMap, kMemResource);
    g_KeyNameMap = nullptr;
}

int32_t StringToKey(const core::string& name)
{
    if (name.empty())
        return 0;
    InitializeKeyNameMap();
    auto it = g_KeyNameMap->find(name);
    return it != g_KeyNameMap->end() ? it->second : 0;
}

int32_t StringToKey(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    return StringToKey(core::string(core::borrow, name, std::char_traits<char>::length(name)));
}

const core::string& KeyToString(int32_t keyCode)
{
    if (static_cast<uint32_t>(keyCode) >= static_cast<uint32_t>(kKeyCodeCount))
        return KeyNameString(0);
    return KeyNameString(keyCode);
}

int32_t GetJoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    if (button < 0 || button >= kJoystickButtonCount || static_cast<uint32_t>(joystick) > static_cast<uint32_t>(kMaxJoysticks))
        return 0;
    return kJoystickButtonKeyCodeBase + kJoystickButtonCount * joystick + button;
}
