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

void RegisterLocalizedTextClasses(Managed::Image* image);
} // namespace GameFramework
