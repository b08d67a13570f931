#include "statemachine/runtime/FsmActionShape.h"

#include <cstdio>

#include "platform/managed/Text.h"

namespace StateKit
{
namespace
{
// Separates the field type names of the layout-hash input.
constexpr const char* kLayoutSeparator = "|";

std::vector<FsmActionDeclaration>& Declarations()
{
    static std::vector<FsmActionDeclaration> s_Declarations;
    return s_Declarations;
}
} // namespace

void FsmActionDeclaration::Reset(FsmAction* action) const
{
    if (action == nullptr)
        return;
    for (const FsmParamDeclaration& p : params)
        if (p.defaultKind != FsmParamDefault::Kept && p.writeDefault)
            p.writeDefault(reinterpret_cast<uint8_t*>(action) + p.offset);
}

void FsmActionRegistry::Add(FsmActionDeclaration declaration)
{
    for (FsmActionDeclaration& existing : Declarations())
        if (existing.type == declaration.type)
        {
            existing = std::move(declaration);
            return;
        }
    Declarations().push_back(std::move(declaration));
}

const std::vector<FsmActionDeclaration>& FsmActionRegistry::All() { return Declarations(); }

const FsmActionDeclaration* FsmActionRegistry::Find(const Managed::Class* type)
{
    for (const FsmActionDeclaration& d : Declarations())
        if (d.type == type)
            return &d;
    return nullptr;
}

std::vector<FsmParamDescriptor> FsmActionRegistry::Describe(const Managed::Class* type)
{
    std::vector<FsmParamDescriptor> result;
    for (const Managed::Field* f : FsmActionData::GetFields(type))
    {
        FsmParamDescriptor d;
        d.fieldName = f->GetName();
        d.fieldType = f->GetType().GetClass();
        d.kind = FsmActionData::GetParamKind(d.fieldType);
        d.elementType = d.fieldType != nullptr && d.fieldType->IsArray() ? d.fieldType->GetElementClass() : nullptr;
        if (auto* attribute = static_cast<FsmObjectTypeAttribute*>(
                f->GetAttributes().Get(Managed::ManagedClassOf<FsmObjectTypeAttribute>::Get())))
            d.objectType = attribute->m_ObjectType;
        result.push_back(d);
    }
    return result;
}

std::string FsmActionRegistry::LayoutHashInput(const Managed::Class* type)
{
    std::string text;
    for (const Managed::Field* f : FsmActionData::GetFields(type))
        text += Managed::ToUTF8(FsmActionData::TypeName(f->GetType().GetClass())) + kLayoutSeparator;
    return text;
}

void FsmAction::ResetParameters()
{
    if (const FsmActionDeclaration* declaration = FsmActionRegistry::Find(GetClass()))
        declaration->Reset(this);
}

} // namespace StateKit
