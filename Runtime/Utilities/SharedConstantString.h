#pragma once
// An immutable, reference-counted text handle, used for object names. A text equal to a common name
// points into the common-name buffer and allocates nothing; any other text lives in one heap block
// {reference count, memory label, characters, zero} shared by every copy of the handle. Handles to
// one text may be copied and released on different threads.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class SharedConstantString
{
public:
    // The empty name.
    SharedConstantString();
    SharedConstantString(const char* text, MemLabelId label);
    SharedConstantString(const SharedConstantString& other);
    SharedConstantString& operator=(const SharedConstantString& other);
    ~SharedConstantString();

    // Releases the text, then points at the common empty name.
    void SetEmpty();
    // Shares the other handle's text.
    void Assign(const SharedConstantString& other);
    void AssignText(const char* text, MemLabelId label);
    void AssignText(const char* text, size_t length, MemLabelId label);

    const char* c_str() const { return m_Text; }
    bool IsEmpty() const { return m_Text == nullptr || m_Text[0] == 0; }
    // True when the text lies in the common-name buffer.
    bool IsCommon() const;
    // References held on a heap text; 0 for a common name.
    int32_t GetRefCount() const;

private:
    void Release();

    const char* m_Text;
};
