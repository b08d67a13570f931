// Reference-counted constant texts.
#include "Runtime/Utilities/SharedConstantString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CommonStrings.h"

namespace
{
// Heap block layout: {int32 reference count, int32 label, characters, zero}.
constexpr size_t kHeaderSize = 8;

std::atomic<int32_t>* RefCountOf(const char* text)
{
    return reinterpret_cast<std::atomic<int32_t>*>(const_cast<char*>(text - kHeaderSize));
}
static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);

const char* EmptyName()
{
    return kCommonStringBuffer + kCommonString_Empty;
}

// Makes a handle text for (text, length) without touching any existing handle.
const char* MakeText(const char* text, size_t length, MemLabelId label)
{
    if (text == nullptr)
        return EmptyName();
    if (const char* common = CommonStringTable::Find(text, length))
        return common;
    char* block = static_cast<char*>(MallocWithLabel(length + 9, label, 16, "", 77));
    new (block) std::atomic<int32_t>(1);
    std::memcpy(block + 4, &label.identifier, 4);
    std::memcpy(block + kHeaderSize, text, length);
    block[kHeaderSize + length] = 0;
    return block + kHeaderSize;
}
}

SharedConstantString::SharedConstantString() : m_Text(EmptyName()) {}

SharedConstantString::SharedConstantString(const char* text, MemLabelId label) : m_Text(nullptr)
{
    AssignText(text, label);
}

SharedConstantString::SharedConstantString(const SharedConstantString& other) : m_Text(nullptr)
{
    Assign(other);
}

SharedConstantString& SharedConstantString::operator=(const SharedConstantString& other)
{
    Assign(other);
    return *this;
}

SharedConstantString::~SharedConstantString()
{
    Release();
}

bool SharedConstantString::IsCommon() const
{
    return IsCommonString(m_Text);
}

int32_t SharedConstantString::GetRefCount() const
{
    if (m_Text == nullptr || IsCommonString(m_Text))
        return 0;
    return RefCountOf(m_Text)->load(std::memory_order_relaxed);
}

void SharedConstantString::Release()
{
    if (m_Text != nullptr && !IsCommonString(m_Text))
    {
        if (RefCountOf(m_Text)->fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            MemLabelId label;
            std::memcpy(&label.identifier, m_Text - 4, 4);
            FreeWithLabel(const_cast<char*>(m_Text - kHeaderSize), label);
        }
    }
    m_Text = nullptr;
}

void SharedConstantString::SetEmpty()
{
    Release();
    m_Text = EmptyName();
}

void SharedConstantString::Assign(const SharedConstantString& other)
{
    if (this == &other || m_Text == other.m_Text)
        return;
    const char* text = other.m_Text;
    if (text != nullptr && !IsCommonString(text))
        RefCountOf(text)->fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Text = text;
}

void SharedConstantString::AssignText(const char* text, MemLabelId label)
{
    AssignText(text, text != nullptr ? std::strlen(text) : 0, label);
}

void SharedConstantString::AssignText(const char* text, size_t length, MemLabelId label)
{
    // The new text is made before the old one is released: the source may be our own text.
    const char* made = MakeText(text, length, label);
    Release();
    m_Text = made;
}
