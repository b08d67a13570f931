#pragma once
// Small types of the core module: the attribute naming the components a script class requires,
// a screen resolution value, and the clock the immediate-mode GUI reads.

#include <cstdint>

#include "platform/managed/Corlib.h"
#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
// Up to three required component types ("System.Type" objects, each possibly null).
class RequiredComponentAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    static RequiredComponentAttribute* Create(Managed::ManagedObject* requiredComponent);
    static RequiredComponentAttribute* Create(Managed::ManagedObject* requiredComponent,
                                              Managed::ManagedObject* requiredComponent2);

    Managed::ManagedObject* m_Type0 = nullptr;
    Managed::ManagedObject* m_Type1 = nullptr;
    Managed::ManagedObject* m_Type2 = nullptr;
};

struct Resolution
{
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RefreshRate;

    Managed::String* ToString() const;
};

// A date and time as the class library stores it: 100-nanosecond ticks since 0001-01-01 in the
// low 62 bits, the kind (0 unspecified, 1 UTC, 2 local) in the top two.
struct DateTime
{
    uint64_t m_DateData;

    static constexpr int32_t kKindUnspecified = 0;
    static constexpr int32_t kKindUtc = 1;
    static constexpr int32_t kKindLocal = 2;

    static constexpr DateTime FromTicks(int64_t ticks, int32_t kind)
    {
        return {static_cast<uint64_t>(ticks) | (static_cast<uint64_t>(kind) << 62)};
    }
    int64_t Ticks() const { return static_cast<int64_t>(m_DateData & 0x3FFFFFFFFFFFFFFFull); }
    int32_t Kind() const { return static_cast<int32_t>(m_DateData >> 62); }
    bool operator==(const DateTime& o) const { return m_DateData == o.m_DateData; }
};

struct SystemClock
{
    // 1970-01-01 00:00:00 UTC.
    static DateTime epoch();
    // The current local date and time.
    static DateTime now();
};

} // namespace VivovEngine
