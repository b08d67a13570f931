// NamedObject and the bindings of the base classes.

#include "Runtime/BaseClasses/NamedObject.h"

#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"

NamedObject::NamedObject(MemLabelId label)
    : EditorExtension(label)
{
    m_Name.SetEmpty();
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.AssignText(name, GetMemoryLabel());
}

void NamedObject::SetNameFromLoad(const char* text, size_t length)
{
    m_Name.AssignText(text, length, kMemString);
}

void BindBaseClasses()
{
    NativeClassBinding abstractBinding;
    abstractBinding.factory = &ProduceNothing;

    abstractBinding.size = sizeof(EditorExtension);
    BindNativeClass(NativeType::EditorExtension, abstractBinding);
    abstractBinding.size = sizeof(NamedObject);
    BindNativeClass(NativeType::NamedObject, abstractBinding);
    abstractBinding.size = sizeof(GameManager);
    BindNativeClass(NativeType::GameManager, abstractBinding);
    abstractBinding.size = sizeof(GlobalGameManager);
    BindNativeClass(NativeType::GlobalGameManager, abstractBinding);
    abstractBinding.size = sizeof(LevelGameManager);
    BindNativeClass(NativeType::LevelGameManager, abstractBinding);
}
