#include "Runtime/Graphics/RendererAnimationBinding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Hash.h"

namespace
{
RendererAnimationAccess g_Access;
RendererAnimationBinding* g_MaterialSlots = nullptr;
RendererMaterialAnimationBinding* g_MaterialProperties = nullptr;
GenericPropertyBindingT* g_RendererFields = nullptr;
GenericPropertyBindingT* g_LineWidth = nullptr;
GenericPropertyBindingT* g_TrailWidth = nullptr;

constexpr const char kSlotPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPrefix[] = "material.";
constexpr const char kWidthPath[] = "m_Parameters.widthMultiplier";

bool StartsWith(const core::string& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Decimal after optional white space and one sign; stops at the first non-digit; no digits give 0.
int ParseSlot(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long value = 0;
    while (*text >= '0' && *text <= '9' && value < 0x7FFFFFFF)
        value = value * 10 + (*text++ - '0');
    return static_cast<int>(negative ? -value : value);
}

float ReceiveShadowsGet(Object* r)
{
    return g_Access.receiveShadows != nullptr && g_Access.receiveShadows(r) ? 1.0f : 0.0f;
}

void ReceiveShadowsSet(Object* r, float x)
{
    if (g_Access.setReceiveShadows != nullptr)
        g_Access.setReceiveShadows(r, std::fabs(x) > 0.001f);
}

float SortingOrderGet(Object* r)
{
    return g_Access.sortingOrder != nullptr ? static_cast<float>(g_Access.sortingOrder(r)) : 0.0f;
}

void SortingOrderSet(Object* r, float x)
{
    if (g_Access.setSortingOrder != nullptr)
        g_Access.setSortingOrder(r, static_cast<int16_t>(static_cast<int32_t>(std::floor(x + 0.5f))));
}

float WidthGet(Object* r)
{
    return g_Access.widthMultiplier != nullptr ? g_Access.widthMultiplier(r) : 0.0f;
}

void WidthSet(Object* r, float x)
{
    if (g_Access.setWidthMultiplier != nullptr)
        g_Access.setWidthMultiplier(r, x);
}

int EmissionColorID()
{
    static FastPropertyName name("_EmissionColor");
    return name.index;
}
} // namespace

RendererAnimationAccess& GetRendererAnimationAccess()
{
    return g_Access;
}

// ---- material slots ----

bool RendererAnimationBinding::GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const
{
    if (attribute.empty() || attribute.find(']') == core::string::npos || !StartsWith(attribute, kSlotPrefix))
        return false;
    const int slot = ParseSlot(attribute.c_str() + attribute.find('[') + 1);
    if (slot == -1 || !pptrCurve)
        return false;
    out.attribute = static_cast<uint32_t>(slot);
    return true;
}

AnimationValueType RendererAnimationBinding::GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const
{
    value = static_cast<int32_t>(binding.attribute);
    AnimationValueType type;
    type.kind = AnimationValueType::kObject;
    type.objectType = TypeOf<Material>();
    return type;
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const
{
    const int slot = bound.customBindingValue;
    if (g_Access.materialCount != nullptr && g_Access.setMaterial != nullptr && slot >= 0 && slot < g_Access.materialCount(bound.targetObject))
        g_Access.setMaterial(bound.targetObject, slot, instanceID);
}

int32_t RendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    const int slot = bound.customBindingValue;
    if (g_Access.materialCount == nullptr || g_Access.getMaterial == nullptr || slot < 0 || slot >= g_Access.materialCount(bound.targetObject))
        return 0;
    return g_Access.getMaterial(bound.targetObject, slot);
}

// ---- material properties ----

bool RendererMaterialAnimationBinding::GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const
{
    if (pptrCurve || !StartsWith(attribute, kMaterialPrefix))
        return false;
    const core::string text = attribute.substr(std::strlen(kMaterialPrefix));
    const size_t dot = text.find('.');
    const core::string name = dot == core::string::npos ? text : text.substr(0, dot);
    int component = 0, kind = 2;
    if (dot != core::string::npos)
    {
        if (text.size() != dot + 2)
            return false;
        switch (text[dot + 1])
        {
            case 'x': component = 0; kind = 0; break;
            case 'y': component = 1; kind = 0; break;
            case 'z': component = 2; kind = 0; break;
            case 'w': component = 3; kind = 0; break;
            case 'r': component = 0; kind = 1; break;
            case 'g': component = 1; kind = 1; break;
            case 'b': component = 2; kind = 1; break;
            case 'a': component = 3; kind = 1; break;
            default: return false;
        }
    }
    // Interned so that the name can be found by its hash when the curve is bound.
    FastPropertyName interned;
    interned.Init(name.c_str());
    out.attribute = MaterialCurveAttribute::Make(ComputePropertyNameCRC(name.c_str()), component, kind);
    return true;
}

AnimationValueType RendererMaterialAnimationBinding::GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const
{
    const int32_t id = FindPropertyNameByCRC(MaterialCurveAttribute::NameBits(binding.attribute));
    value = static_cast<int32_t>((static_cast<uint32_t>(id) & 0x0FFFFFFFu) | (binding.attribute & 0xF0000000u));
    AnimationValueType type;
    type.kind = AnimationValueType::kFloat;
    return type;
}

namespace
{
// The name id of a bound material-property value (bits 0-27, sign-extended for -1).
int32_t BoundNameID(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value) & 0x0FFFFFFFu;
    return bits == 0x0FFFFFFFu ? -1 : static_cast<int32_t>(bits);
}
} // namespace

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float x) const
{
    const uint32_t attribute = static_cast<uint32_t>(bound.customBindingValue);
    const int kind = MaterialCurveAttribute::Kind(attribute);
    const int component = MaterialCurveAttribute::Component(attribute);
    if (g_Access.propertyBlockForWriting == nullptr)
        return;
    ShaderPropertySheet* sheet = g_Access.propertyBlockForWriting(bound.targetObject);
    if (sheet == nullptr)
        return;
    const FastPropertyName name = FastPropertyName::FromID(BoundNameID(bound.customBindingValue));
    const float zero[4] = {0, 0, 0, 0};
    if (kind == 0)
        sheet->SetVectorComponent(name, component, zero, 0, x);
    else if (kind == 1)
        sheet->SetVectorComponent(name, component, zero, 1, x);
    else if (kind == 2)
        sheet->SetFloat(name, x);
    else
        return;
    sheet->ComputeHashes();
    if (component == 2 && name.index == EmissionColorID() && g_Access.updateEmission != nullptr && g_Access.lightmapIndex != nullptr &&
        g_Access.lightmapIndex(bound.targetObject) <= 0xFFFD)
    {
        const int found = sheet->FindIndex(name, kShaderPropVector);
        if (found >= 0)
        {
            float color[4];
            sheet->GetVectorAt(found, color);
            g_Access.updateEmission(bound.targetObject, color);
        }
    }
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    const uint32_t attribute = static_cast<uint32_t>(bound.customBindingValue);
    const int kind = MaterialCurveAttribute::Kind(attribute);
    const int component = MaterialCurveAttribute::Component(attribute);
    const int32_t id = BoundNameID(bound.customBindingValue);
    const FastPropertyName name = FastPropertyName::FromID(id);
    if (ShaderPropertySheet* block = g_Access.propertyBlock != nullptr ? g_Access.propertyBlock(bound.targetObject) : nullptr)
    {
        if (kind == 2)
        {
            const int found = block->FindIndex(name, kShaderPropFloat);
            if (found >= 0)
                return block->GetFloatAt(found);
        }
        else
        {
            const int found = block->FindIndex(name, kShaderPropVector);
            if (found >= 0)
            {
                float v[4];
                block->GetVectorAt(found, v);
                return v[component];
            }
        }
    }
    const int count = g_Access.materialCount != nullptr && g_Access.getMaterial != nullptr ? g_Access.materialCount(bound.targetObject) : 0;
    for (int slot = 0; slot < count; ++slot)
    {
        Material* material = PPtr<Material>(g_Access.getMaterial(bound.targetObject, slot)).Dereference();
        if (material == nullptr || !material->HasProperty(id))
            continue;
        if (kind == 2)
            return material->GetFloat(id);
        const ColorRGBAf c = material->GetColor(id);
        const float v[4] = {c.r, c.g, c.b, c.a};
        return v[component];
    }
    return 0.0f;
}

// ---- plain fields ----

bool GenericPropertyBindingT::Register(const char* path, AnimationValueType type, Getter getter, Setter setter, uint8_t integerFlag)
{
    if (m_Count >= kCapacity)
        return false;
    m_Keys[m_Count] = ComputeCRC32(path, std::strlen(path));
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_Types[m_Count] = type;
    m_IntegerFlags[m_Count] = integerFlag;
    ++m_Count;
    return true;
}

bool GenericPropertyBindingT::GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const
{
    const uint32_t key = ComputeCRC32(attribute.c_str(), attribute.size());
    for (int i = 0; i < m_Count; ++i)
        if (m_Keys[i] == key)
        {
            if (pptrCurve)
                return false;
            out.attribute = key;
            out.isIntCurve = m_IntegerFlags[i];
            return true;
        }
    return false;
}

AnimationValueType GenericPropertyBindingT::GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const
{
    if (binding.isPPtrCurve)
        return AnimationValueType();
    for (int i = 0; i < m_Count; ++i)
        if (m_Keys[i] == binding.attribute)
        {
            value = i;
            return m_Types[i];
        }
    return AnimationValueType();
}

float GenericPropertyBindingT::GetFloatValue(const BoundCurve& bound) const
{
    const int i = bound.customBindingValue;
    return i >= 0 && i < m_Count && m_Getters[i] != nullptr ? m_Getters[i](bound.targetObject) : 0.0f;
}

void GenericPropertyBindingT::SetFloatValue(const BoundCurve& bound, float value) const
{
    const int i = bound.customBindingValue;
    if (i >= 0 && i < m_Count && m_Setters[i] != nullptr)
        m_Setters[i](bound.targetObject, value);
}

// ---- registration ----

void InitializeRendererAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || g_MaterialSlots != nullptr)
        return;
    EmissionColorID();
    g_MaterialSlots = new RendererAnimationBinding();
    animation->RegisterBinding(&NativeType::Renderer, 21, g_MaterialSlots);
    g_MaterialProperties = new RendererMaterialAnimationBinding();
    animation->RegisterBinding(&NativeType::Renderer, 22, g_MaterialProperties);
    g_RendererFields = new GenericPropertyBindingT();
    AnimationValueType boolType, intType;
    boolType.kind = AnimationValueType::kBool;
    intType.kind = AnimationValueType::kInt;
    g_RendererFields->Register("m_ReceiveShadows", boolType, &ReceiveShadowsGet, &ReceiveShadowsSet, 0);
    g_RendererFields->Register("m_SortingOrder", intType, &SortingOrderGet, &SortingOrderSet, 1);
    animation->RegisterBinding(&NativeType::Renderer, 26, g_RendererFields);
}

void CleanupRendererAnimationBindings()
{
    delete g_MaterialSlots;
    delete g_MaterialProperties;
    delete g_RendererFields;
    g_MaterialSlots = nullptr;
    g_MaterialProperties = nullptr;
    g_RendererFields = nullptr;
}

namespace
{
GenericPropertyBindingT* MakeWidthBinding(const TypeRecord* type, int kind)
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return nullptr;
    GenericPropertyBindingT* table = new GenericPropertyBindingT();
    AnimationValueType floatType;
    floatType.kind = AnimationValueType::kFloat;
    table->Register(kWidthPath, floatType, &WidthGet, &WidthSet, 0);
    animation->RegisterBinding(type, kind, table);
    return table;
}
} // namespace

void InitializeLineWidthBinding()
{
    if (g_LineWidth == nullptr)
        g_LineWidth = MakeWidthBinding(&NativeType::LineRenderer, 29);
}

void CleanupLineWidthBinding()
{
    delete g_LineWidth;
    g_LineWidth = nullptr;
}

void InitializeTrailWidthBinding()
{
    if (g_TrailWidth == nullptr)
        g_TrailWidth = MakeWidthBinding(&NativeType::TrailRenderer, 30);
}

void CleanupTrailWidthBinding()
{
    delete g_TrailWidth;
    g_TrailWidth = nullptr;
}

const IAnimationBinding* GetRendererAnimationBinding(int kind)
{
    switch (kind)
    {
        case 21: return g_MaterialSlots;
        case 22: return g_MaterialProperties;
        case 26: return g_RendererFields;
        case 29: return g_LineWidth;
        case 30: return g_TrailWidth;
        default: return nullptr;
    }
}
