#pragma once
// Script classes whose objects wrap an engine value: AnimationCurve (the engine curve behind the
// object's m_Ptr), and Gradient, RectOffset and GUIStyle, which this system keeps as plain script
// objects holding their value. WrappedValue<Native> copies a script object's value out (Get) and in
// (Set); the field commands transfer the copy.

#include <cstdint>
#include <type_traits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialization/TransferBase.h"
#include "serialization/scripting/ScriptValueForms.h"

class PPtrRemapTransfer;

// The file ID and path ID members of a stored reference (the instance ID itself without
// kFileReferences).
template<class TF>
void TransferStoredReference(TF& transfer, int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    const bool fileReferences = (transfer.GetOptions() & kFileReferences) != 0;
    if constexpr (!TF::kIsReading)
    {
        if (fileReferences)
            InstanceIDToFileAndPathID(instanceID, &fileID, &pathID);
        else
            fileID = instanceID;
    }
    transfer.Transfer(fileID, "m_FileID");
    transfer.Transfer(pathID, "m_PathID");
    if constexpr (TF::kIsReading)
        instanceID = fileReferences ? FileAndPathIDToInstanceID(fileID, pathID) : fileID;
}

// A texture or font reference inside a GUI style, held as an instance ID. In JSON it is
// {"instanceID": id} whatever the options; elsewhere the stored reference form.
template<const char* const* TypeName>
struct ScriptStyleReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return *TypeName; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        if constexpr (IsJsonTransfer<TF>())
            transfer.Transfer(instanceID, "instanceID");
        else
            TransferStoredReference(transfer, instanceID);
    }
};

inline const char* const kTexture2DReferenceName = "PPtr<Texture2D>";
inline const char* const kFontReferenceName = "PPtr<Font>";
typedef ScriptStyleReference<&kTexture2DReferenceName> ScriptTextureReference;
typedef ScriptStyleReference<&kFontReferenceName> ScriptFontReference;

struct ScriptGUIStyleState
{
    ScriptTextureReference m_Background;
    ColorRGBAf m_TextColor{0, 0, 0, 1};
    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(m_Background, "m_Background");
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};

// A GUI style's stored value. Defaults: empty name, states with black text and no background, zero
// offsets, no font, rich text and stretch width on.
struct ScriptGUIStyle
{
    core::string m_Name;
    ScriptGUIStyleState m_States[8];
    ScriptRectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    ScriptFontReference m_Font;
    int32_t m_FontSize = 0, m_FontStyle = 0, m_Alignment = 0;
    bool m_WordWrap = false, m_RichText = true;
    int32_t m_TextClipping = 0, m_ImagePosition = 0;
    Vector2f m_ContentOffset{0, 0};
    float m_FixedWidth = 0, m_FixedHeight = 0;
    bool m_StretchWidth = true, m_StretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        static const char* const kStates[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                               "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(m_States[i], kStates[i]);
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_Margin, "m_Margin");
        transfer.Transfer(m_Padding, "m_Padding");
        transfer.Transfer(m_Overflow, "m_Overflow");
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(m_ContentOffset, "m_ContentOffset");
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
    // The eight backgrounds in state order, then the font.
    void RemapReferences(PPtrRemapTransfer& transfer);
};

// ---- the script objects ----

// VivovEngine.AnimationCurve when no engine module defines it: the engine curve behind m_Ptr.
class ScriptCurveObject : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;
    static void Finalize(ScriptCurveObject* curve);
};

// VivovEngine.RectOffset here: a plain script object holding left, right, top, bottom.
class ScriptRectOffsetObject : public Managed::ManagedObject
{
public:
    ScriptRectOffset m_Value;
};

// VivovEngine.Gradient here: a plain script object holding an engine gradient.
class ScriptGradientObject : public Managed::ManagedObject
{
public:
    Gradient m_Value;
};

// VivovEngine.GUIStyle here: a plain script object owning its style value.
class ScriptGUIStyleObject : public Managed::ManagedObject
{
public:
    ScriptGUIStyle* m_Ptr = nullptr;
    void Construct();
    static void Finalize(ScriptGUIStyleObject* style);
};

// Defines VivovEngine.Gradient, RectOffset and GUIStyle (and AnimationCurve) in the core module when
// no module has, or fills in the bare placeholder classes the scripting bridge made for them; runs
// when the script field tables are built.
void RegisterScriptSerializedValueClasses();
// The GUI style class (null when none is registered).
Scripting::ClassPtr GUIStyleScriptClass();

template<class Native>
struct WrappedValue;

template<>
struct WrappedValue<ScriptCurve>
{
    static constexpr bool kHoldsReferences = false;
    static constexpr bool kAfterDeserializeHook = false;
    static void Get(Scripting::ObjectPtr object, ScriptCurve& value);
    static void Set(Scripting::ObjectPtr object, const ScriptCurve& value);
};

template<>
struct WrappedValue<Gradient>
{
    static constexpr bool kHoldsReferences = false;
    static constexpr bool kAfterDeserializeHook = false;
    static void Get(Scripting::ObjectPtr object, Gradient& value);
    static void Set(Scripting::ObjectPtr object, const Gradient& value);
};

template<>
struct WrappedValue<ScriptRectOffset>
{
    static constexpr bool kHoldsReferences = false;
    static constexpr bool kAfterDeserializeHook = false;
    static void Get(Scripting::ObjectPtr object, ScriptRectOffset& value);
    static void Set(Scripting::ObjectPtr object, const ScriptRectOffset& value);
};

template<>
struct WrappedValue<ScriptGUIStyle>
{
    static constexpr bool kHoldsReferences = true;
    static constexpr bool kAfterDeserializeHook = true;
    static void Get(Scripting::ObjectPtr object, ScriptGUIStyle& value);
    static void Set(Scripting::ObjectPtr object, const ScriptGUIStyle& value);
};
