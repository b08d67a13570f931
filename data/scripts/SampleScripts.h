#pragma once
// The sample app's script classes, registered with the managed layer under the assembly the sample
// data's script assets name ("VivovGame.dll").
//
// VivovSample.Greeter: logs "Greeter started on <object name>" and "Greeter says <greeting> (<repeat>
// times)" (two serialized fields) in Start and posts one piece of work
// to the main thread's synchronization context, which logs "Greeter: posted work ran" when the
// engine runs the context's tasks. Its game object carries a state machine from the scene ("Idle"
// and "Touched", switched by the event "Touch"; entering "Touched" runs the action
// VivovSample.SayText), which it sends "Touch" on every touch that begins, logging the machine's
// state after it ("Greeter machine: Touched"); every touch that begins also plays the chime again
// through the object's AudioController ("Greeter chime play <play id>") and once more, at half volume,
// from the game's pooled sound manager ("Greeter pooled chime play <play id>"). Each Update is counted, and every
// touch that is not stationary is logged as "Greeter update <n>: touch <id> <phase>". Focus and pause changes are logged with the
// number of updates run before them ("Greeter pause true after update <n>"), and OnApplicationQuit
// logs the count.
//
// VivovSample.TintSprite, a machine action: entering its state gives the sprite renderer of the
// machine's object its colour (the sample's button turns from yellow to magenta when tapped).
//
// VivovSample.SpriteChanger: in its first update of frame 2 or later, gives the sprite renderer of its
// object the sprite, colour, flipX and sorting order of its fields (through the script
// API) and logs "SpriteChanger changed <object name>"; the sprite frame app's changing sprite.
//
// VivovSample.Counter: serialized fields of several kinds (step, label, loud, limits and a reference
// to a greeter); Start logs "Counter <label> counts by <step> to <limits...>, loudly|quietly, next to
// <the greeter's greeting>".

namespace VivovSample
{
inline constexpr const char* kAssemblyName = "VivovGame.dll";
inline constexpr const char* kNamespace = "VivovSample";
inline constexpr const char* kGreeterClassName = "Greeter";
inline constexpr const char* kCounterClassName = "Counter";

// Registers the classes once (after the engine API's classes; the state-machine runtime's classes
// are registered first); later calls do nothing.
void RegisterSampleScripts();
} // namespace VivovSample
