#pragma once
// The machines' debug GUI component: in the immediate-mode GUI call it runs the GUI pass of the
// actions of every machine that has no GUI handler of its own, and keeps the process-wide GUI
// state that actions set (skin, colours, cursor texture, cursor lock and visibility). One instance
// per scene. Applying that state, the state labels and the cursor drawing belong to the
// immediate-mode GUI's repaint, which this engine does not have yet.

#include "scripting/engine/Color.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
class StateKitGUI : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    bool m_LayoutPassOn = true;
    bool m_StateLabelsOn = true;
    bool m_StateLabelsInGame = false;
    bool m_LabelsAtTextureElements = false;
    bool m_LabelsAtTextElements = false;
    bool m_DistanceFilterOn = false;
    float m_LabelDistanceLimit = 10.0f;
    bool m_CursorControlOn = true;
    float m_LabelSize = 1.0f;
    float m_StyleSize = 0.0f;

    void Awake();
    void OnDestroy();
    void OnApplicationQuit();
    void OnGUI();

    static StateKitGUI* FindInstance();
    static StateKitGUI* GetOrCreateInstance();
    static bool StateLabelsShown();
    static void CallGuiOnActions(Fsm* machine);
    // The components the last GUI pass ran.
    static Managed::List<StateKitFSM*>* get_PassList();

    // The process-wide GUI state actions set.
    static Managed::ManagedObject* get_Skin() { return s_Skin; }
    static void set_Skin(Managed::ManagedObject* skin) { s_Skin = skin; }
    static VivovEngine::Color get_GuiColor() { return s_GuiColor; }
    static void set_GuiColor(VivovEngine::Color c) { s_GuiColor = c; }
    static VivovEngine::Color get_GuiBackgroundColor() { return s_GuiBackgroundColor; }
    static void set_GuiBackgroundColor(VivovEngine::Color c) { s_GuiBackgroundColor = c; }
    static VivovEngine::Color get_GuiContentColor() { return s_GuiContentColor; }
    static void set_GuiContentColor(VivovEngine::Color c) { s_GuiContentColor = c; }
    static VivovEngine::Object* get_MouseCursor() { return s_MouseCursor; }
    static void set_MouseCursor(VivovEngine::Object* texture) { s_MouseCursor = texture; }
    static bool get_LockCursor() { return s_LockCursor; }
    static void set_LockCursor(bool v) { s_LockCursor = v; }
    static bool get_HideCursor() { return s_HideCursor; }
    static void set_HideCursor(bool v) { s_HideCursor = v; }

    static StateKitGUI* s_Instance;
    static Fsm* s_SelectedMachine;

private:
    static Managed::ManagedObject* s_Skin;
    static VivovEngine::Color s_GuiColor;
    static VivovEngine::Color s_GuiBackgroundColor;
    static VivovEngine::Color s_GuiContentColor;
    static VivovEngine::Object* s_MouseCursor;
    static bool s_LockCursor;
    static bool s_HideCursor;
    static Managed::List<StateKitFSM*>* s_PassList;
};
} // namespace StateKit
