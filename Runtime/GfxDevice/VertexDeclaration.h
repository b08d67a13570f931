#pragma once
// Vertex declarations: the back end's description of how the channels of a draw lie in its vertex
// streams. The device keeps one cache from channel layout to declaration (a plain map when one
// thread asks, a double-buffered table with lock-free reads when several do) and four small
// most-recently-used caches in front of it.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

enum { kVertexChannelCount = 14, kVertexStreamCount = 4 };

// One 32-bit descriptor per channel (position, normal, tangent, colour, texture coordinates 0-7,
// blend weights, blend indices): stream, offset, format, dimension (low 4 bits), byte by byte; an
// all-zero descriptor is an absent channel. Compared and hashed as its 56 raw bytes.
struct VertexChannelsInfo
{
    struct Channel
    {
        uint8_t stream = 0;
        uint8_t offset = 0;
        uint8_t format = 0;
        uint8_t dimension = 0;
    };
    Channel channels[kVertexChannelCount];

    bool IsPresent(int channel) const
    {
        const Channel& c = channels[channel];
        return (c.stream | c.offset | c.format | c.dimension) != 0;
    }
    friend bool operator==(const VertexChannelsInfo& a, const VertexChannelsInfo& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};
static_assert(sizeof(VertexChannelsInfo) == 56, "a channel layout is 56 raw bytes");

struct VertexDeclaration
{
    explicit VertexDeclaration(const VertexChannelsInfo& channels);
    virtual ~VertexDeclaration() {}
    // Flag s: some present channel reads stream s.
    uint8_t streamUsed[kVertexStreamCount] = {0, 0, 0, 0};
};

// XXH32 of the key's raw bytes with the graphics caches' seed.
uint32_t GfxGenericHash(const void* bytes, size_t size);

// Maps channel layouts to declarations, creating missing ones through the back end.
class VertexDeclarationCache
{
public:
    // useDoubleCache: lookups may come from several threads (threading modes 2-5).
    explicit VertexDeclarationCache(bool useDoubleCache);
    virtual ~VertexDeclarationCache();

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels);
    // Destroys every declaration (device destruction only: no lookups may run meanwhile).
    void Clear();
    // Frees the tables replaced by growth; the device calls it once a frame has ended.
    void ReleaseRetiredTables();
    size_t GetTableCapacity() const;

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    struct MapLess
    {
        bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
    };
    // The lookup table of the threaded modes (a GfxDoubleCache).
    struct DoubleCache;

    bool m_UseDoubleCache;
    std::map<VertexChannelsInfo, VertexDeclaration*, MapLess> m_Map;
    std::unique_ptr<DoubleCache> m_DoubleCache;
};

// Four recently used layouts and their declarations, in use order (0xFF: empty position).
struct VertexDeclarationMRUCache
{
    VertexDeclarationMRUCache();
    VertexDeclaration* declarations[4];
    VertexChannelsInfo keys[4];
    uint8_t order[4];
};
