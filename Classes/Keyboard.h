#pragma once
// The on-screen keyboard's host side: one delegate per process that owns a single-line field and a
// multi-line view (the editors), shows one of them above the system keyboard with Done and Cancel,
// enforces the character limit in UTF-16 units and records how a request ended (0 open, 1 done,
// 2 cancelled, 3 lost focus). This host has no system keyboard window: the editors are plain text
// models, the desktop's text input and the tests type into them through the same text-change
// callbacks the phone's editors call, and the keyboard's show and hide notifications come from
// the host. Main thread only.

#include <cstdint>
#include <string>

namespace host
{
class RunLoop;
}

// One request, copied whole into the delegate. Texts are UTF-8; a null text is empty.
struct KeyboardParams
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;       // system keyboard type (already mapped)
    int64_t autocorrectionType = 0; // system autocorrection type
    int64_t appearance = 0;         // system keyboard appearance
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0; // 0: no limit
};

struct KeyboardRect
{
    double x = 0, y = 0, width = 0, height = 0;
};

// An editor (the single-line field or the multi-line view) as a text model with its traits.
struct KeyboardEditor
{
    std::u16string text;
    std::string placeholder;
    int32_t selectionLocation = 0, selectionLength = 0;
    int64_t keyboardType = 0, autocorrectionType = 0, appearance = 0, autocapitalization = 0;
    bool secure = false;
    int returnKeyType = 0; // 9 done, 0 default
    bool hidden = true;
    bool firstResponder = false;
    bool inSuperview = false;
    KeyboardRect frame;
};

// Whether one composed character sequence (UTF-16 units) is an emoji.
bool IsEmojiSequence(const char16_t* units, size_t count);
// Whether any composed character sequence of the text is an emoji.
bool TextContainsEmoji(const std::u16string& text);

class KeyboardDelegate
{
public:
    // Creates the one instance; a second call asserts and creates nothing.
    static void Initialize();
    // The instance, created first when there is none.
    static KeyboardDelegate* Instance();
    // The instance, or null.
    static KeyboardDelegate* Existing();
    // Frees the instance (tests, and the end of the process).
    static void Destroy();
    static void StartReorientation();
    static void FinishReorientation();
    // The run loop the 0.05 s hide is scheduled on (null: hidden at once).
    static void SetRunLoop(host::RunLoop* runLoop);
    // The screen's dots per inch (multi-line editor height) and the engine view's size and insets.
    static void SetViewGeometry(double width, double height, float leftInset, float rightInset);

    void setKeyboardParams(const KeyboardParams& params);
    void show() { showUI(); }
    void hide() { hideUI(); }
    void showUI();
    void hideUI();
    void hideUIDelayed();
    void systemHideKeyboard();

    std::u16string getText() const;
    void setText(const std::u16string& text);
    void querySelection(int32_t* location, int32_t* length) const;
    void assignSelection(int32_t location, int32_t length);
    bool active() const { return m_Active; }
    int32_t status() const { return m_Status; }
    int32_t characterLimit() const { return m_CharacterLimit; }
    void setCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }
    bool becomeFirstResponder();
    KeyboardRect queryArea() const;
    bool inputHidden() const { return m_InputHidden; }
    bool multiline() const { return m_Multiline; }

    // The editors' text-change callbacks (range in UTF-16 units): false rejects the change (the
    // rule may still have put a shortened text into the editor itself).
    bool shouldChangeCharacters(int32_t location, int32_t length, const std::u16string& replacement);
    bool currentTextShouldChange(int32_t location, int32_t length, const std::u16string& replacement);
    // The user types into the open editor: the selection is replaced when the callback accepts.
    void typeText(const std::u16string& text);
    // The delete key: the selection, or the unit (pair) before the cursor.
    void deleteBackward();
    // The return key of the single-line field.
    bool textFieldShouldReturn();

    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();

    // The system keyboard's notifications, with its end frame in the engine view's coordinates.
    void keyboardWillShow(const KeyboardRect& frame, bool hasUserInfo);
    void keyboardDidShow();
    void keyboardWillHide();
    void keyboardDidChangeFrame(const KeyboardRect& frame);
    void positionInput(const KeyboardRect& keyboard, float x, float y);

    void shouldHideInput(bool hide);
    void updateInputHidden();

    const KeyboardEditor& textField() const { return m_TextField; }
    const KeyboardEditor& textView() const { return m_TextView; }
    const KeyboardEditor& fieldToolbar() const { return m_FieldToolbar; }
    bool editViewHidden() const;

private:
    KeyboardDelegate();
    KeyboardEditor& inputView() { return m_Multiline ? m_TextView : m_TextField; }
    const KeyboardEditor& inputView() const { return m_Multiline ? m_TextView : m_TextField; }
    KeyboardEditor& editView() { return m_Multiline ? m_TextView : m_FieldToolbar; }
    const KeyboardEditor& editView() const { return m_Multiline ? m_TextView : m_FieldToolbar; }
    void cancelDelayedCalls();

    KeyboardEditor m_TextView;
    KeyboardEditor m_TextField;
    KeyboardEditor m_FieldToolbar;
    KeyboardEditor m_ViewToolbar;
    double m_WidthConstraint = 120;
    bool m_HaveParams = false;
    int64_t m_ParamType = 0, m_ParamAutocorrection = 0, m_ParamAppearance = 0;
    bool m_ParamMultiline = false, m_ParamSecure = false;
    KeyboardRect m_Area;
    std::u16string m_InitialText;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    int32_t m_Status = 0;
    int32_t m_CharacterLimit = 0;
    bool m_Rotating = false;
    uint64_t m_DelayedHide = 0;
};

// ---- the functions the engine's keyboard calls (main thread) ----
namespace HostKeyboard
{
void KeyboardCreate(uint32_t keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text,
                    const char* placeholder, int characterLimit);
void KeyboardShow();
void KeyboardHide();
void KeyboardSetText(const char* text);
std::string KeyboardGetText();
bool KeyboardIsActive();
int KeyboardGetStatus();
void KeyboardSetInputHidden(bool hidden);
void KeyboardSetCharacterLimit(int32_t limit);
void KeyboardGetSelection(int* location, int* length);
void KeyboardSetSelection(int location, int length);
// The engine's keyboard type, autocorrection and alert values to the system's.
int64_t MapKeyboardType(uint32_t index);
// Hands the functions above to the engine's keyboard (start-up).
void InstallEngineKeyboard();
// Frees the delegate and forgets the run loop and view geometry (the controller's end, tests).
void ResetForTests();
} // namespace HostKeyboard
