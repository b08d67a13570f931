#include "Runtime/GfxDevice/opengles/UniformBufferSetGLES.h"

#include <cstring>

int UniformBufferSetGLES::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return static_cast<int>(i);
    return -1;
}

int UniformBufferSetGLES::FindOrCreate(uint64_t key, const void* contents)
{
    const int found = Find(key);
    const size_t size = static_cast<size_t>(key >> 32);
    if (found >= 0)
    {
        Entry& e = m_Entries[static_cast<size_t>(found)];
        if (contents != nullptr)
        {
            std::memcpy(e.shadow.data(), contents, size);
            e.dirty = true;
        }
        return found;
    }
    Entry e;
    e.key = key;
    e.shadow.assign(size, 0);
    if (contents != nullptr)
        std::memcpy(e.shadow.data(), contents, size);
    e.buffer = m_Buffers.Acquire(size, kDataBufferUniform, false);
    m_Entries.push_back(std::move(e));
    return static_cast<int>(m_Entries.size() - 1);
}

void UniformBufferSetGLES::SetBinding(int index, int binding)
{
    if (index >= 0 && static_cast<size_t>(index) < m_Entries.size())
        m_Entries[static_cast<size_t>(index)].binding = static_cast<int16_t>(binding);
}

void UniformBufferSetGLES::MoveBinding(int from, int to)
{
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= m_Entries.size() || static_cast<size_t>(to) >= m_Entries.size())
        return;
    m_Entries[static_cast<size_t>(to)].binding = m_Entries[static_cast<size_t>(from)].binding;
    m_Entries[static_cast<size_t>(from)].binding = -1;
}

void UniformBufferSetGLES::ResetBindings()
{
    for (Entry& e : m_Entries)
        e.binding = -1;
}

void UniformBufferSetGLES::Update(int index, uint32_t offset, const void* data, uint32_t length)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size() || data == nullptr)
        return;
    Entry& e = m_Entries[static_cast<size_t>(index)];
    if (static_cast<size_t>(offset) + length > e.shadow.size())
        return;
    uint8_t* at = e.shadow.data() + offset;
    if (std::memcmp(at, data, length) == 0)
        return;
    std::memcpy(at, data, length);
    e.dirty = true;
}

void UniformBufferSetGLES::LinkStereoVariants(uint32_t left, uint32_t right, uint32_t combined, uint32_t size)
{
    const int l = Find(MakeKey(size, left));
    const int r = Find(MakeKey(size, right));
    const int c = Find(MakeKey(size, combined));
    if (c < 0)
        return;
    m_Entries[static_cast<size_t>(c)].left = l;
    m_Entries[static_cast<size_t>(c)].right = r;
}

void UniformBufferSetGLES::RedirectOtherSizes(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size())
        return;
    const uint64_t key = m_Entries[static_cast<size_t>(index)].key;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (static_cast<int>(i) != index && (m_Entries[i].key & 0xFFFFFFFFull) == (key & 0xFFFFFFFFull))
            m_Entries[i].redirect = index;
    m_Entries[static_cast<size_t>(index)].redirect = -1;
}

void UniformBufferSetGLES::ClearSizeRedirects(uint32_t identity)
{
    for (Entry& e : m_Entries)
        if ((e.key & 0xFFFFFFFFull) == identity)
            e.redirect = -1;
}

void UniformBufferSetGLES::UploadAndBind(int eye, bool skipIdentical)
{
    GLWrapperGLES& w = m_Buffers.GetWrapper();
    for (Entry& entry : m_Entries)
    {
        Entry* used = entry.redirect >= 0 ? &m_Entries[static_cast<size_t>(entry.redirect)] : &entry;
        if (eye == 0 || eye == 1)
        {
            if (entry.left == entry.right && skipIdentical)
                continue;
            const int variant = eye == 0 ? entry.left : entry.right;
            if (variant >= 0)
                used = &m_Entries[static_cast<size_t>(variant)];
        }
        if (used->dirty)
        {
            if (used->buffer != nullptr && used->buffer->IsInFlight())
            {
                used->buffer->Release();
                used->buffer = m_Buffers.Acquire(used->shadow.size(), kDataBufferUniform, false);
            }
            if (used->buffer != nullptr)
                used->buffer->Upload(0, used->shadow.size(), used->shadow.data());
            used->dirty = false;
        }
        if (entry.binding >= 0 && used->buffer != nullptr)
        {
            // The indexed bind also moves the generic binding: the cache is told first.
            w.BindBuffer(GL_UNIFORM_BUFFER, used->buffer->GetName());
            w.gl.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(entry.binding), used->buffer->GetName());
        }
    }
}

void UniformBufferSetGLES::MarkUsed()
{
    for (Entry& e : m_Entries)
        if (e.buffer != nullptr && e.binding >= 0)
            e.buffer->MarkUsed();
}

void UniformBufferSetGLES::ClearSet()
{
    for (Entry& e : m_Entries)
        if (e.buffer != nullptr)
            e.buffer->Release();
    m_Entries.clear();
}
