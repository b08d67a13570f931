#pragma once
// Small pieces the places share: the layer indices of the project's named physics layers, the
// sorting of an object by the bottom of its bounds, a renderer look-up component, a sequence of
// animator states, the asset of named entry groups, and three annotation attributes that only store their argument.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/interaction/NamedEntry.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/Resources.h"

namespace VivovEngine
{
class Animator;
class Renderer;
}

namespace GameFramework
{
// LayerMask.NameToLayer of the project's layers (-1 for a layer the project does not define).
struct LayerNames
{
    static constexpr const char* kLayerA = "PlacementProbe";
    static constexpr const char* kLayerB = "Surface";
    static constexpr const char* kLayerC = "Furniture";
    static constexpr const char* kLayerD = "Items";
    static constexpr const char* kLayerE = "Decoration";
    static constexpr const char* kLayerF = "Holders";
    static constexpr const char* kLayerG = "PointProbe";

    static int32_t LayerA();
    static int32_t LayerB();
    static int32_t LayerC();
    static int32_t LayerD();
    static int32_t LayerE();
    static int32_t LayerF();
    static int32_t LayerG();
    // 1 shifted left by the index taken modulo 32.
    static int32_t MaskOf(int32_t layer) { return static_cast<int32_t>(1u << (static_cast<uint32_t>(layer) & 31u)); }
};

struct HeightSorting
{
    // A draggable's sorting group from the bottom of its solid collider (through the interaction
    // layer); else a renderer's order from the bottom of its bounds; else only a log line.
    static void ApplyHeightOrder(VivovEngine::Component* component);
};

class RendererLookup : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    VivovEngine::Renderer* GetRenderer();
};

// Plays one state on three animators in turn while an object is hidden. Nothing in the program
// starts it: a scene event calls PlaySequence.
class AnimatorSequence : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    // The sequence uses the first three.
    Managed::ArrayOf<VivovEngine::Animator*> animators = nullptr;
    InteractiveBehaviour* hiddenObject = nullptr;

    // The state every animator of the sequence plays.
    static constexpr const char* kStateName = "Play";
    // Hide, end of frame; first animator, 1.0 s; second, 0.5 s; third, 0.5 s; show.
    Managed::ScriptCoroutine PlaySequence();
};

// The tag asset: named entry groups, with the default groups added when missing.
class NamedGroupAsset : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    Managed::List<NamedEntryGroup*>* groups = nullptr;

    // The script constructor: the base's, then the empty list.
    void Construct();
    // Creates the list when missing; appends the default groups when none is named like the first.
    void EnsureDefaults();
};

class MarkerAttribute : public Managed::AttributeObject
{
};
// Inspector annotations of the framework's fields; the running program never reads them.
class InspectorNoteAttribute : public Managed::AttributeObject
{
};
class InspectorRangeAttribute : public Managed::AttributeObject
{
public:
    float Min = 0.0f;
    float Max = 0.0f;
};
class IndexAttribute : public Managed::AttributeObject
{
public:
    int32_t Index = 0;
};
class TypeAttribute : public Managed::AttributeObject
{
public:
    Managed::ManagedObject* Type = nullptr;
};
} // namespace GameFramework
