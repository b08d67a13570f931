// The on-screen keyboard's delegate and the functions the engine's keyboard calls.
#include "Classes/Keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Classes/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "Runtime/Utilities/UTF8.h"
#include "platform/host/HostPlatform.h"

namespace
{
KeyboardDelegate* g_Instance = nullptr;
host::RunLoop* g_RunLoop = nullptr;
bool g_RequestedHideInput = false;
bool g_HideInputPending = false;
struct ViewGeometry
{
    double width = 375, height = 812;
    float leftInset = 0, rightInset = 0;
};
ViewGeometry g_View;
// The height in points of the system keyboard this host pretends to show.
constexpr double kSystemKeyboardHeight = 216.0;

[[noreturn]] void KeyboardAssert(const char* text, int line)
{
    std::fprintf(stderr, "Assertion failed: %s (Keyboard:%d)\n", text, line);
    std::fflush(stderr);
    std::abort();
}

std::u16string FromUtf8(const char* text)
{
    if (text == nullptr)
        return std::u16string();
    const size_t bytes = std::char_traits<char>::length(text);
    std::vector<uint16_t> units(bytes + 1);
    size_t count = 0;
    if (!ConvertUtf8ToUtf16(text, bytes, units.data(), &count))
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(units.data()), count);
}

std::string ToUtf8(const std::u16string& text)
{
    std::vector<char> bytes(text.size() * 4 + 1);
    size_t count = 0;
    if (!ConvertUtf16ToUtf8(reinterpret_cast<const uint16_t*>(text.data()), text.size(), bytes.data(), &count))
        return std::string();
    return std::string(bytes.data(), count);
}

// Single code points (and ranges) that count as emoji on their own, 163 in all.
struct CodeRange
{
    char16_t first, last;
};
constexpr CodeRange kEmojiCodes[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
    {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
    {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
    {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
    {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Combining marks, variation selectors, joiners and the keycap mark stay with the unit before them.
bool Extends(char16_t u)
{
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0xFE00 && u <= 0xFE0F) || u == 0x200D || u == 0x20E3 ||
           (u >= 0x1AB0 && u <= 0x1AFF) || (u >= 0x20D0 && u <= 0x20FF);
}

// Splits a text into composed character sequences: a surrogate pair or a unit, with the units that
// extend it.
template <typename Visit> void ForEachSequence(const std::u16string& text, Visit visit)
{
    size_t i = 0;
    while (i < text.size())
    {
        size_t start = i;
        i += (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) ? 2 : 1;
        while (i < text.size() && Extends(text[i]))
            ++i;
        if (visit(text.data() + start, i - start))
            return;
    }
}

int32_t Units(const std::u16string& s) { return static_cast<int32_t>(s.size()); }
} // namespace

bool IsEmojiSequence(const char16_t* units, size_t count)
{
    if (count == 0)
        return false;
    const char16_t a = units[0];
    const char16_t b = count >= 2 ? units[1] : 0;
    if (IsHigh(a))
    {
        if (count < 2)
            return false;
        const uint32_t code = 0x10000u + ((static_cast<uint32_t>(a) - 0xD800u) << 10) + (static_cast<uint32_t>(b) - 0xDC00u);
        return code >= 0x1D000 && code <= 0x1F9FF;
    }
    if (count >= 2 && b == 0x20E3)
        return true;
    for (const CodeRange& r : kEmojiCodes)
        if (a >= r.first && a <= r.last)
            return true;
    return false;
}

bool TextContainsEmoji(const std::u16string& text)
{
    bool found = false;
    ForEachSequence(text, [&](const char16_t* units, size_t count) { return found = IsEmojiSequence(units, count); });
    return found;
}

// ---- the delegate ------------------------------------------------------------------------------

void KeyboardDelegate::Initialize()
{
    if (g_Instance != nullptr)
    {
        std::fprintf(stderr, "Assertion failed: [KeyboardDelegate Initialize] called after creating keyboard (Keyboard:157)\n");
        return;
    }
    g_Instance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (g_Instance == nullptr)
        g_Instance = new KeyboardDelegate();
    return g_Instance;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return g_Instance;
}

void KeyboardDelegate::Destroy()
{
    if (g_Instance)
        g_Instance->cancelDelayedCalls();
    delete g_Instance;
    g_Instance = nullptr;
    g_RequestedHideInput = false;
    g_HideInputPending = false;
}

void KeyboardDelegate::StartReorientation()
{
    if (g_Instance && g_Instance->m_Active)
        g_Instance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (g_Instance)
        g_Instance->m_Rotating = false;
}

void KeyboardDelegate::SetRunLoop(host::RunLoop* runLoop)
{
    if (g_Instance)
        g_Instance->cancelDelayedCalls();
    g_RunLoop = runLoop;
}

void KeyboardDelegate::SetViewGeometry(double width, double height, float leftInset, float rightInset)
{
    g_View = ViewGeometry{width, height, leftInset, rightInset};
}

KeyboardDelegate::KeyboardDelegate()
{
    if (g_Instance != nullptr)
        KeyboardAssert("You can have only one instance of KeyboardDelegate", 201);
    m_TextView.frame = {0, 840, 480, 30};
    m_TextField.frame = {0, 0, 120, 30};
    m_FieldToolbar.frame = {0, 840, 320, 40};
    m_FieldToolbar.hidden = false;
    m_ViewToolbar.frame = {0, 840, 320, 40};
    m_ViewToolbar.hidden = false;
    m_WidthConstraint = m_TextField.frame.width;
    // The toolbars' own touches never reach the engine.
    SetViewTouchPolicy(&m_FieldToolbar, 0);
    SetViewTouchPolicy(&m_ViewToolbar, 0);
}

void KeyboardDelegate::cancelDelayedCalls()
{
    if (m_DelayedHide != 0 && g_RunLoop != nullptr)
        g_RunLoop->Cancel(m_DelayedHide);
    m_DelayedHide = 0;
}

bool KeyboardDelegate::editViewHidden() const
{
    return editView().hidden;
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& params)
{
    if (!editView().hidden)
    {
        cancelDelayedCalls();
        const bool traitsChanged = !m_HaveParams || params.multiline != m_ParamMultiline || params.secure != m_ParamSecure ||
                                   params.keyboardType != m_ParamType ||
                                   params.autocorrectionType != m_ParamAutocorrection || params.appearance != m_ParamAppearance;
        if (traitsChanged)
            hideUIDelayed();
    }
    m_HaveParams = true;
    m_ParamType = params.keyboardType;
    m_ParamAutocorrection = params.autocorrectionType;
    m_ParamAppearance = params.appearance;
    m_ParamMultiline = params.multiline;
    m_ParamSecure = params.secure;
    if (m_Active)
        hide();

    m_InitialText = FromUtf8(params.text);
    m_CharacterLimit = params.characterLimit;
    m_Multiline = params.multiline;

    const int64_t type = params.keyboardType;
    const int64_t capitalization = (type == 3 || type == 7 || type == 10) ? 0 : 2;
    KeyboardEditor& editor = inputView();
    editor.text = m_InitialText;
    editor.keyboardType = type;
    editor.autocorrectionType = params.autocorrectionType;
    editor.appearance = params.appearance;
    editor.autocapitalization = capitalization;
    editor.secure = params.secure;
    if (!m_Multiline)
        editor.placeholder = params.placeholder ? params.placeholder : "";
    editor.selectionLocation = Units(editor.text);
    editor.selectionLength = 0;

    shouldHideInput(g_RequestedHideInput);
    m_Status = 0;
    m_Active = true;
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    const int64_t t = m_ParamType;
    const bool hasReturnKey = t == 0 || t == 1 || t == 2 || t == 3 || t == 7 || t == 9 || t == 10;
    m_InputHidden = hide && hasReturnKey;
}

void KeyboardDelegate::updateInputHidden()
{
    if (g_HideInputPending)
    {
        shouldHideInput(g_RequestedHideInput);
        g_HideInputPending = false;
    }
    m_TextField.returnKeyType = m_InputHidden ? 9 : 0;
    editView().hidden = m_InputHidden;
    inputView().hidden = m_InputHidden;
}

void KeyboardDelegate::showUI()
{
    cancelDelayedCalls();
    KeyboardEditor& input = inputView();
    if (!input.firstResponder)
    {
        editView().hidden = true;
        editView().inSuperview = true;
        input.firstResponder = true;
        // The system keyboard slides in for the new first responder and says so.
        const KeyboardRect frame{0, g_View.height - kSystemKeyboardHeight, g_View.width, kSystemKeyboardHeight};
        keyboardWillShow(frame, true);
        keyboardDidShow();
    }
}

void KeyboardDelegate::hideUI()
{
    cancelDelayedCalls();
    if (g_RunLoop == nullptr)
    {
        hideUIDelayed();
        return;
    }
    m_DelayedHide = g_RunLoop->PerformAfterDelay(0.05, [this] {
        m_DelayedHide = 0;
        hideUIDelayed();
    });
}

void KeyboardDelegate::hideUIDelayed()
{
    const bool wasShown = inputView().firstResponder;
    inputView().firstResponder = false;
    editView().inSuperview = false;
    editView().hidden = true;
    // The system keyboard leaves with its first responder.
    if (wasShown)
        keyboardWillHide();
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (m_Rotating)
        return;
    m_Active = editView().firstResponder;
    editView().hidden = true;
    m_Area = KeyboardRect();
}

std::u16string KeyboardDelegate::getText() const
{
    if (m_Status == 2)
        return m_InitialText;
    return inputView().text;
}

void KeyboardDelegate::setText(const std::u16string& text)
{
    KeyboardEditor& e = inputView();
    e.text = text;
    e.selectionLocation = Units(text);
    e.selectionLength = 0;
}

void KeyboardDelegate::querySelection(int32_t* location, int32_t* length) const
{
    *location = inputView().selectionLocation;
    *length = inputView().selectionLength;
}

void KeyboardDelegate::assignSelection(int32_t location, int32_t length)
{
    // Positions outside the document are clamped to it, as the system's text positions are.
    KeyboardEditor& e = inputView();
    const int32_t size = Units(e.text);
    const int32_t start = location < 0 ? 0 : (location > size ? size : location);
    int32_t end = start + (length < 0 ? 0 : length);
    if (end > size)
        end = size;
    e.selectionLocation = start;
    e.selectionLength = end - start;
}

bool KeyboardDelegate::becomeFirstResponder()
{
    if (m_Status != 0)
        return false;
    inputView().firstResponder = true;
    return true;
}

KeyboardRect KeyboardDelegate::queryArea() const
{
    if (editView().hidden)
        return m_Area;
    const KeyboardRect& f = editView().frame;
    if (m_Area.width == 0 && m_Area.height == 0)
        return f;
    const double x0 = std::min(m_Area.x, f.x), y0 = std::min(m_Area.y, f.y);
    const double x1 = std::max(m_Area.x + m_Area.width, f.x + f.width), y1 = std::max(m_Area.y + m_Area.height, f.y + f.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool KeyboardDelegate::shouldChangeCharacters(int32_t location, int32_t length, const std::u16string& replacement)
{
    if (location < 0 || length < 0 || static_cast<int64_t>(location) + length > Units(inputView().text))
        return false;
    return currentTextShouldChange(location, length, replacement);
}

bool KeyboardDelegate::currentTextShouldChange(int32_t location, int32_t length, const std::u16string& replacement)
{
    KeyboardEditor& e = inputView();
    const int32_t current = Units(e.text);
    const int32_t newLength = current + Units(replacement) - length;
    const int32_t limit = m_CharacterLimit;
    if (limit == 0 || static_cast<uint32_t>(newLength) <= static_cast<uint32_t>(limit))
        return true;
    if (TextContainsEmoji(replacement))
        return false;
    if (newLength < current)
        return true;
    std::u16string piece;
    if (current - length < limit)
    {
        const int32_t keep = length + limit - current;
        piece = replacement.substr(0, static_cast<size_t>(keep));
    }
    std::u16string text = e.text;
    text.replace(static_cast<size_t>(location), static_cast<size_t>(length), piece);
    e.text = text;
    e.selectionLocation = location + Units(piece);
    e.selectionLength = 0;
    return false;
}

void KeyboardDelegate::typeText(const std::u16string& text)
{
    KeyboardEditor& e = inputView();
    const int32_t location = e.selectionLocation, length = e.selectionLength;
    if (!shouldChangeCharacters(location, length, text))
        return;
    e.text.replace(static_cast<size_t>(location), static_cast<size_t>(length), text);
    e.selectionLocation = location + Units(text);
    e.selectionLength = 0;
}

void KeyboardDelegate::deleteBackward()
{
    KeyboardEditor& e = inputView();
    int32_t location = e.selectionLocation, length = e.selectionLength;
    if (length == 0)
    {
        if (location == 0)
            return;
        length = (location >= 2 && IsLow(e.text[static_cast<size_t>(location - 1)]) && IsHigh(e.text[static_cast<size_t>(location - 2)])) ? 2 : 1;
        location -= length;
    }
    if (!shouldChangeCharacters(location, length, std::u16string()))
        return;
    e.text.erase(static_cast<size_t>(location), static_cast<size_t>(length));
    e.selectionLocation = location;
    e.selectionLength = 0;
}

bool KeyboardDelegate::textFieldShouldReturn()
{
    textInputDone();
    return true;
}

void KeyboardDelegate::textInputDone()
{
    if (m_Status == 0)
        m_Status = 1;
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    m_Status = 2;
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    if (m_Status == 0)
        m_Status = 3;
    hide();
}

void KeyboardDelegate::keyboardWillShow(const KeyboardRect& frame, bool hasUserInfo)
{
    if (!hasUserInfo)
        return;
    const float y = static_cast<float>(g_View.height - frame.height);
    positionInput(frame, static_cast<float>(frame.x), y);
}

void KeyboardDelegate::keyboardDidShow()
{
    m_Active = true;
}

void KeyboardDelegate::keyboardWillHide()
{
    systemHideKeyboard();
}

void KeyboardDelegate::keyboardDidChangeFrame(const KeyboardRect& frame)
{
    m_Active = true;
    if (frame.y >= g_View.height)
    {
        systemHideKeyboard();
        return;
    }
    const float y = static_cast<float>(g_View.height - frame.height);
    positionInput(frame, static_cast<float>(frame.x), y);
}

void KeyboardDelegate::positionInput(const KeyboardRect& keyboard, float x, float y)
{
    // Insets as the view reports them (a system before 11.0 reports none).
    const float left = GetOSVersionNumber() >= 110000 ? g_View.leftInset : 0.0f;
    const float right = GetOSVersionNumber() >= 110000 ? g_View.rightInset : 0.0f;
    if (m_Multiline)
    {
        const double h = GetScreenDPI() > 300.0f ? 75.0 : 100.0;
        m_TextView.frame = {left, y - h, keyboard.width - left - right, h};
    }
    else
    {
        m_FieldToolbar.frame = {0, y - 40.0, keyboard.width, 40};
        const double width = keyboard.width - left - right - 174.0;
        m_TextField.frame.width = width;
        m_WidthConstraint = width;
    }
    m_Area = {x, y, keyboard.width, keyboard.height};
    updateInputHidden();
}

// ---- the engine's functions --------------------------------------------------------------------

namespace HostKeyboard
{
int64_t MapKeyboardType(uint32_t index)
{
    static const int64_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 8};
    return index < sizeof(kTypes) / sizeof(kTypes[0]) ? kTypes[index] : 0;
}

void KeyboardCreate(uint32_t keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text,
                    const char* placeholder, int characterLimit)
{
    KeyboardParams p;
    p.text = text;
    p.placeholder = placeholder;
    p.keyboardType = MapKeyboardType(keyboardType);
    p.autocorrectionType = autocorrection ? 0 : 1;
    p.appearance = alert ? 1 : 0;
    p.multiline = multiline != 0;
    p.secure = secure != 0;
    p.characterLimit = characterLimit;
    KeyboardDelegate::Instance()->setKeyboardParams(p);
}

void KeyboardShow()
{
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->show();
}

void KeyboardHide()
{
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->textInputLostFocus();
}

void KeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance()->setText(FromUtf8(text));
}

std::string KeyboardGetText()
{
    return ToUtf8(KeyboardDelegate::Instance()->getText());
}

bool KeyboardIsActive()
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    return k != nullptr && k->active();
}

int KeyboardGetStatus()
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    return k != nullptr ? k->status() : 2;
}

void KeyboardSetInputHidden(bool hidden)
{
    g_RequestedHideInput = hidden;
    g_HideInputPending = true;
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    if (k != nullptr && k->active())
        k->updateInputHidden();
}

void KeyboardSetCharacterLimit(int32_t limit)
{
    KeyboardDelegate::Instance()->setCharacterLimit(limit);
}

void KeyboardGetSelection(int* location, int* length)
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    if (k == nullptr)
    {
        *location = 0;
        *length = 0;
        return;
    }
    int32_t l = 0, n = 0;
    k->querySelection(&l, &n);
    *location = l;
    *length = n;
}

void KeyboardSetSelection(int location, int length)
{
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->assignSelection(location, length);
}

void InstallEngineKeyboard()
{
    EngineHostKeyboard functions;
    functions.create = &KeyboardCreate;
    functions.show = &KeyboardShow;
    functions.hide = &KeyboardHide;
    functions.setText = &KeyboardSetText;
    functions.getText = [] { return core::string(KeyboardGetText().c_str()); };
    functions.isActive = &KeyboardIsActive;
    functions.getStatus = &KeyboardGetStatus;
    functions.setInputHidden = &KeyboardSetInputHidden;
    functions.setCharacterLimit = &KeyboardSetCharacterLimit;
    functions.getSelection = &KeyboardGetSelection;
    functions.setSelection = &KeyboardSetSelection;
    SetEngineHostKeyboard(&functions);
}

void ResetForTests()
{
    KeyboardDelegate::Destroy();
    g_RunLoop = nullptr;
    g_View = ViewGeometry();
}
} // namespace HostKeyboard
