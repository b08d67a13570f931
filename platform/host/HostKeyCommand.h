#pragma once
// A hardware-keyboard key command as the system reports it: an input text (UTF-16) and modifier
// flags. The system only reports commands the view has registered, repeats them while a key is held
// and never reports a release. The arrow and escape inputs are system constants, recognised by the
// identity of their text, not by its content.

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
enum KeyModifierFlags : uint32_t
{
    kKeyModifierAlphaShift = 0x10000, // caps lock
    kKeyModifierShift = 0x20000,
    kKeyModifierControl = 0x40000,
    kKeyModifierAlternate = 0x80000,
    kKeyModifierCommand = 0x100000,
    kKeyModifierNumericPad = 0x200000,
};

// The system's special inputs; compare the pointer, never the text.
extern const char16_t* const kKeyInputUpArrow;
extern const char16_t* const kKeyInputDownArrow;
extern const char16_t* const kKeyInputLeftArrow;
extern const char16_t* const kKeyInputRightArrow;
extern const char16_t* const kKeyInputEscape;

struct HostKeyCommand
{
    // Never null; the system constant itself for the special inputs.
    const char16_t* input = u"";
    uint32_t modifierFlags = 0;
};

// The registered command matching a key press (same input text and flags), or null when the view
// registered none for it.
const HostKeyCommand* FindKeyCommand(const std::vector<HostKeyCommand>& registered, const std::u16string& input,
                                     uint32_t modifierFlags);
// The same for a system constant, matched by identity.
const HostKeyCommand* FindSpecialKeyCommand(const std::vector<HostKeyCommand>& registered, const char16_t* special);
} // namespace host
