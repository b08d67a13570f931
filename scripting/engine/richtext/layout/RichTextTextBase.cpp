#include "scripting/engine/richtext/layout/RichTextTextBase.h"

#include "platform/managed/ManagedObject.h"
#include "platform/managed/Registration.h"

namespace RichText
{
void RichTextTextBase::set_text(Managed::String* value)
{
    if (Managed::StringEquals(m_sourceString, value))
        return;
    m_lastSourceString = value;
    m_sourceString = value;
    m_inputKind = kInputTextProperty;
    m_propertiesDirty = true;
    m_sizeNeedsRecalc = true;
    m_reparseNeeded = true;
}

void RegisterRichTextLayoutClasses(Managed::Image* image)
{
    Managed::DefineClass<RichTextTextBase>(image, "RichText", "RichTextTextBase")
        .Field("m_sourceString", &RichTextTextBase::m_sourceString)
        .Method("get_text", &RichTextTextBase::get_text)
        .Method("set_text", &RichTextTextBase::set_text);
}
} // namespace RichText
