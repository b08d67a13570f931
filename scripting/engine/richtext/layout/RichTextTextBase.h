#pragma once
// RichTextTextBase: the base of the rich-text components. Here only its text: the text property,
// the stored source text and the change flags a setter raises for the next layout. Layout, markup,
// fonts and meshes are not built yet, and the UI graphic it sits on in the full package is absent,
// so it derives from MonoBehaviour and the graphic's dirty marks have nothing to notify.

#include <cstdint>

#include "scripting/engine/MonoBehaviour.h"

namespace Managed
{
class Image;
class String;
} // namespace Managed

namespace RichText
{
// Where the current input came from.
enum RichTextInputKind : int32_t
{
    kInputSerializedText = 0,
    kInputFormattedChars = 1,
    kInputCodePoints = 2,
    kInputTextProperty = 3,
};

class RichTextTextBase : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    // The text as last assigned through the text property (the stored text of the component).
    Managed::String* m_sourceString = nullptr;
    Managed::String* m_lastSourceString = nullptr;
    int32_t m_inputKind = kInputSerializedText;
    // Change flags read by the next update: the mesh must be regenerated, sizes recomputed and the
    // input converted again.
    bool m_propertiesDirty = false;
    bool m_sizeNeedsRecalc = false;
    bool m_reparseNeeded = false;

    Managed::String* get_text() const { return m_sourceString; }
    // No change when the text is the same (equal characters, or both null).
    void set_text(Managed::String* value);
};

void RegisterRichTextLayoutClasses(Managed::Image* image);
} // namespace RichText
