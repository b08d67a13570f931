#include "platform/host/HostKeyCommand.h"

namespace host
{
namespace
{
// Private-use texts, so that no typed character ever equals one of them by content either.
const char16_t g_UpArrow[] = u"\uF700";
const char16_t g_DownArrow[] = u"\uF701";
const char16_t g_LeftArrow[] = u"\uF702";
const char16_t g_RightArrow[] = u"\uF703";
const char16_t g_Escape[] = u"\u001B";
} // namespace

const char16_t* const kKeyInputUpArrow = g_UpArrow;
const char16_t* const kKeyInputDownArrow = g_DownArrow;
const char16_t* const kKeyInputLeftArrow = g_LeftArrow;
const char16_t* const kKeyInputRightArrow = g_RightArrow;
const char16_t* const kKeyInputEscape = g_Escape;

static bool IsSpecialInput(const char16_t* input)
{
    return input == kKeyInputUpArrow || input == kKeyInputDownArrow || input == kKeyInputLeftArrow ||
           input == kKeyInputRightArrow || input == kKeyInputEscape;
}

const HostKeyCommand* FindKeyCommand(const std::vector<HostKeyCommand>& registered, const std::u16string& input,
                                     uint32_t modifierFlags)
{
    for (const HostKeyCommand& c : registered)
        if (!IsSpecialInput(c.input) && c.modifierFlags == modifierFlags && input == c.input)
            return &c;
    return nullptr;
}

const HostKeyCommand* FindSpecialKeyCommand(const std::vector<HostKeyCommand>& registered, const char16_t* special)
{
    for (const HostKeyCommand& c : registered)
        if (c.input == special)
            return &c;
    return nullptr;
}
} // namespace host
