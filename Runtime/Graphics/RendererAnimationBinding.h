#pragma once
// Animation bindings of renderers: material slots ("m_Materials.Array.data[n]", object-reference
// curves), shader properties through the renderer's own property block ("material.name" with an
// optional ".c" component letter, float curves) and the plain fields "m_ReceiveShadows" and
// "m_SortingOrder" through a table of path entries. Registered for the Renderer class when the
// renderer module starts (nothing happens without the animation module), as are the line and trail
// renderers' "m_Parameters.widthMultiplier" tables.

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"

class ShaderPropertySheet;

// The attribute of a material-property curve: bits 0-27 the property name's CRC (in a bound curve
// the interned name id), bits 28-29 the component, bits 30-31 the kind (0 vector, 1 colour, 2 float).
namespace MaterialCurveAttribute
{
inline uint32_t Make(uint32_t nameBits, int component, int kind)
{
    return (nameBits & 0x0FFFFFFFu) | (static_cast<uint32_t>(component & 3) << 28) | (static_cast<uint32_t>(kind & 3) << 30);
}
inline uint32_t NameBits(uint32_t a) { return a & 0x0FFFFFFFu; }
inline int Component(uint32_t a) { return static_cast<int>((a >> 28) & 3); }
inline int Kind(uint32_t a) { return static_cast<int>((a >> 30) & 3); }
} // namespace MaterialCurveAttribute

// What the bindings need of a renderer (installed by the renderer classes; each may be null).
struct RendererAnimationAccess
{
    int (*materialCount)(Object* renderer) = nullptr;
    int32_t (*getMaterial)(Object* renderer, int slot) = nullptr;
    void (*setMaterial)(Object* renderer, int slot, int32_t instanceID) = nullptr;
    // The renderer's own property block, null when it has none; the second makes it.
    ShaderPropertySheet* (*propertyBlock)(Object* renderer) = nullptr;
    ShaderPropertySheet* (*propertyBlockForWriting)(Object* renderer) = nullptr;
    int32_t (*lightmapIndex)(Object* renderer) = nullptr;
    bool (*receiveShadows)(Object* renderer) = nullptr;
    void (*setReceiveShadows)(Object* renderer, bool on) = nullptr;
    int16_t (*sortingOrder)(Object* renderer) = nullptr;
    void (*setSortingOrder)(Object* renderer, int16_t order) = nullptr;
    // The realtime global-illumination manager's emission update (null without one).
    void (*updateEmission)(Object* renderer, const float color[4]) = nullptr;
    // The width multiplier of a line or trail renderer (the setter makes the parameters its own).
    float (*widthMultiplier)(Object* renderer) = nullptr;
    void (*setWidthMultiplier)(Object* renderer, float value) = nullptr;
};
RendererAnimationAccess& GetRendererAnimationAccess();

class RendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const override;
    AnimationValueType GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const override;
};

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const override;
    AnimationValueType GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const override;
};

// A fixed table (16 entries) of plain fields addressed by the CRC-32 of their path.
class GenericPropertyBindingT : public IAnimationBinding
{
public:
    enum { kCapacity = 16 };
    typedef float (*Getter)(Object* target);
    typedef void (*Setter)(Object* target, float value);
    // False (nothing added) when the table is full.
    bool Register(const char* path, AnimationValueType type, Getter getter, Setter setter, uint8_t integerFlag);
    int GetCount() const { return m_Count; }

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const override;
    AnimationValueType GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const override;

private:
    uint32_t m_Keys[kCapacity] = {};
    Getter m_Getters[kCapacity] = {};
    Setter m_Setters[kCapacity] = {};
    AnimationValueType m_Types[kCapacity];
    uint8_t m_IntegerFlags[kCapacity] = {};
    int m_Count = 0;
};

// Renderer module start-up and shutdown (kinds 21, 22 and 26 for the Renderer class).
void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
// Line (kind 29) and trail (kind 30) renderer width multipliers.
void InitializeLineWidthBinding();
void CleanupLineWidthBinding();
void InitializeTrailWidthBinding();
void CleanupTrailWidthBinding();
// The registered objects (null while not registered).
const IAnimationBinding* GetRendererAnimationBinding(int kind);
