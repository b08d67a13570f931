#pragma once
// The uniform buffers of the OpenGL ES device, one entry per (size, identity) key: a shadow copy
// of the contents that updates compare against, the GL data buffer uploaded only when the shadow
// changed, and the binding point. Stereo draws may link left- and right-eye variants to an entry.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

class UniformBufferSetGLES
{
public:
    explicit UniformBufferSetGLES(DataBufferManagerGLES& buffers) : m_Buffers(buffers) {}
    ~UniformBufferSetGLES() { ClearSet(); }
    UniformBufferSetGLES(const UniformBufferSetGLES&) = delete;
    UniformBufferSetGLES& operator=(const UniformBufferSetGLES&) = delete;

    // key: byte size in the high 32 bits, the caller's identity in the low 32 bits.
    static uint64_t MakeKey(uint32_t size, uint32_t identity) { return (static_cast<uint64_t>(size) << 32) | identity; }
    // The entry's index; a new entry's shadow is the contents or zeros.
    int FindOrCreate(uint64_t key, const void* contents);
    int Find(uint64_t key) const;
    void SetBinding(int index, int binding);
    void MoveBinding(int from, int to);
    void ResetBindings();
    // Copies only changed bytes; a change marks the entry for upload.
    void Update(int index, uint32_t offset, const void* data, uint32_t length);
    void LinkStereoVariants(uint32_t left, uint32_t right, uint32_t combined, uint32_t size);
    // Instanced draws with run-time sized arrays: the buffer of every other size with the same
    // identity is served by this entry (its contents and GL buffer) until ClearSizeRedirects.
    void RedirectOtherSizes(int index);
    void ClearSizeRedirects(uint32_t identity);
    // Uploads dirty entries and binds every entry with a binding. eye 0/1 picks stereo variants,
    // 2 means no stereo.
    void UploadAndBind(int eye, bool skipIdentical);
    void MarkUsed();
    void ClearSet();

    size_t GetCount() const { return m_Entries.size(); }
    bool IsDirty(int index) const { return m_Entries[static_cast<size_t>(index)].dirty; }
    int GetBinding(int index) const { return m_Entries[static_cast<size_t>(index)].binding; }
    const std::vector<uint8_t>& GetShadow(int index) const { return m_Entries[static_cast<size_t>(index)].shadow; }
    DataBufferGLES* GetBuffer(int index) const { return m_Entries[static_cast<size_t>(index)].buffer; }

private:
    struct Entry
    {
        uint64_t key = 0;
        int left = -1;
        int right = -1;
        int redirect = -1;
        std::vector<uint8_t> shadow;
        DataBufferGLES* buffer = nullptr;
        int16_t binding = -1;
        bool dirty = true;
    };
    DataBufferManagerGLES& m_Buffers;
    std::vector<Entry> m_Entries;
};
