#pragma once
// Localised texts that live above the framework's base classes: components that fetch their target
// from their own object when they wake and apply the text of their key once when they start. A key
// without a text in the current or fallback language changes nothing.

#include "game/framework/core/InteractiveBehaviour.h"

namespace Managed
{
class Image;
}

namespace StateKit
{
class StateKitFSM;
}

namespace VivovEngine::UI
{
class Text;
}

namespace VivovEngine
{
class TextMesh;
}

namespace RichText
{
class RichTextTextBase;
}

namespace GameFramework
{
// Writes the text of its key into a string variable of the object's state machine.
class LocalizedFsmString : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    StateKit::StateKitFSM* target = nullptr;
    Managed::String* variableName = nullptr;
    Managed::String* key = nullptr;

    void Awake();
    void Start();
    // Sets the variable to the key's text. With a text to apply, a missing target, a name the
    // machine lacks or a variable that is not a string raises a null reference; nothing is set.
    void Apply();
};

// Puts the text of its key into the UI text of its object; follows a new key at once. A target
// that is missing or destroyed is skipped.
class LocalizedUIText : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    VivovEngine::UI::Text* target = nullptr;
    Managed::String* key = nullptr;

    Managed::String* Key() const { return key; }
    void SetKey(Managed::String* value);
    void Refresh();
    void Awake();
    void Start();
};

// One language's layout of a text object: font size, line spacing and position.
class LanguageLayoutEntry : public Managed::ManagedObject
{
public:
    int32_t language = 0;
    int32_t fontSize = 0;
    float lineSpacing = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// Applies, when it starts, every entry of the current language (in list order, a later one
// overriding an earlier) to the UI text of its object (anchored position when it has a rect
// transform), or else to its text mesh (local position). Nothing without a current language.
class LanguageLayout : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    Managed::List<LanguageLayoutEntry*>* entries = nullptr;

    void Construct();
    void Start();
};

// Sets the text of its key on the text mesh of its object.
class LocalizedTextMesh : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    VivovEngine::TextMesh* target = nullptr;
    Managed::String* key = nullptr;

    void Awake();
    void Start();
    // With a text to apply, a missing target raises a null reference.
    void Apply();
};

// Sets the text of its key on the rich-text component of its object. (The per-language font
// component that would then set the font and size for the language is not part of this build.)
class LocalizedRichText : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    RichText::RichTextTextBase* target = nullptr;
    Managed::String* key = nullptr;

    void Awake();
    void Start();
    // With a text to apply, a missing target raises a null reference.
    void Apply();
};

void RegisterLocalizedTextClasses(Managed::Image* image);
} // namespace GameFramework
