// The engine view's hardware keyboard. The system reports key commands (repeated while a key is
// held) but never a release, so the view presses a key on its first command and releases it itself
// once no command for it came for half a second.
#include "Classes/VivovView.h"

#include <sys/time.h>

#include <array>

#include "Classes/HostInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"

using host::HostKeyCommand;

namespace
{
// How long after its last command a key counts as released.
constexpr double kKeyReleaseDelaySeconds = 0.5;

int32_t KeyCodeNamed(const char* name)
{
    return VivovJoystickNameIndex(name);
}
} // namespace

const std::vector<HostKeyCommand>& VivovView::createKeyboard()
{
    // Built once and kept until exit; the texts live beside the table so the commands can point at
    // them for as long as the process runs.
    static std::vector<std::array<char16_t, 2>> texts;
    static std::vector<HostKeyCommand> table;
    if (!table.empty())
        return table;
    texts.reserve(127);
    table.reserve(127);
    auto add = [](char16_t c, uint32_t flags) {
        texts.push_back({c, 0});
        table.push_back(HostKeyCommand{texts.back().data(), flags});
    };
    static const char16_t kPlain[] = u"1234567890-=qwertyuiop[]asdfghjkl;'\\`zxcvbnm,./!@#$%^&*()_+{}:\"|<>?~ \t\r\b\\";
    for (const char16_t* c = kPlain; *c; ++c)
        add(*c, 0);
    for (const char16_t* c = u"1234567890-=*+/.\r"; *c; ++c)
        add(*c, host::kKeyModifierNumericPad);
    for (const char16_t* c = u"QWERTYUIOPASDFGHJKLZXCVBNM"; *c; ++c)
        add(*c, host::kKeyModifierShift);
    for (const char16_t* special : {host::kKeyInputUpArrow, host::kKeyInputDownArrow, host::kKeyInputLeftArrow,
                                    host::kKeyInputRightArrow, host::kKeyInputEscape})
        table.push_back(HostKeyCommand{special, 0});
    for (uint32_t flags : {host::kKeyModifierAlphaShift, host::kKeyModifierShift, host::kKeyModifierControl,
                           host::kKeyModifierAlternate, host::kKeyModifierCommand})
        table.push_back(HostKeyCommand{u"", flags});
    return table;
}

const std::vector<HostKeyCommand>* VivovView::keyCommands()
{
    // An open request (status 0 while the keyboard is up) takes the typed text in its editor. A
    // keyboard that never opened a request also reads status 0, but is not up: keys still count.
    if (KeyboardGetStatus() == 0 && KeyboardIsActive())
        return nullptr;
    return &createKeyboard();
}

double VivovView::KeyboardNow() const
{
    if (m_KeyboardClock)
        return m_KeyboardClock();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}

void VivovView::handleCommand(const HostKeyCommand& command)
{
    const char16_t* input = command.input ? command.input : u"";
    const char16_t first = input[0];
    int32_t code = static_cast<int8_t>(static_cast<uint8_t>(first & 0xFF));
    if (!isValidCodeForButton(code))
        code = 0;

    // Tested in this order so that the last modifier set wins.
    const uint32_t flags = command.modifierFlags;
    if (flags & host::kKeyModifierAlphaShift)
        code = KeyCodeNamed("caps lock");
    if (flags & host::kKeyModifierShift)
        code = KeyCodeNamed("left shift");
    if (flags & host::kKeyModifierControl)
        code = KeyCodeNamed("left ctrl");
    if (flags & host::kKeyModifierAlternate)
        code = KeyCodeNamed("left alt");
    if (flags & host::kKeyModifierCommand)
        code = KeyCodeNamed("left cmd");

    if (flags & host::kKeyModifierNumericPad)
    {
        static const char* const kDigits[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]"};
        const char* name = nullptr;
        switch (first)
        {
            case u'\r': name = "enter"; break;
            case u'*': name = "[*]"; break;
            case u'+': name = "[+]"; break;
            case u'-': name = "[-]"; break;
            case u'.': name = "[.]"; break;
            case u'/': name = "[/]"; break;
            case u'=': name = "equals"; break;
            default:
                if (first >= u'0' && first <= u'9')
                    name = kDigits[first - u'0'];
                break;
        }
        if (name)
            code = KeyCodeNamed(name);
    }

    if (input == host::kKeyInputUpArrow)
        code = KeyCodeNamed("up");
    else if (input == host::kKeyInputDownArrow)
        code = KeyCodeNamed("down");
    else if (input == host::kKeyInputRightArrow)
        code = KeyCodeNamed("right");
    else if (input == host::kKeyInputLeftArrow)
        code = KeyCodeNamed("left");
    else if (input == host::kKeyInputEscape)
        code = KeyCodeNamed("escape");

    VivovKeyboardCommand(input);
    auto held = m_HeldKeys.find(code);
    if (held != m_HeldKeys.end())
    {
        held->second = KeyboardNow();
        return;
    }
    VivovSetKeyboardKeyState(code, true);
    m_HeldKeys[code] = KeyboardNow();
}

void VivovView::processKeyboard()
{
    if (m_HeldKeys.empty())
        return;
    const double now = KeyboardNow();
    std::vector<int32_t> released;
    for (const auto& [code, time] : m_HeldKeys)
        if (now - time > kKeyReleaseDelaySeconds)
            released.push_back(code);
    for (int32_t code : released)
    {
        m_HeldKeys.erase(code);
        VivovSetKeyboardKeyState(code, false);
    }
}
