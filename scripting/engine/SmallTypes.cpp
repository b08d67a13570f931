// Required-component attribute, resolution text and the system clock.

#include "scripting/engine/SmallTypes.h"

#include <ctime>

#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
namespace
{
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;
} // namespace

RequiredComponentAttribute* RequiredComponentAttribute::Create(Managed::ManagedObject* requiredComponent)
{
    auto* a = Managed::New<RequiredComponentAttribute>();
    a->m_Type0 = requiredComponent;
    return a;
}

RequiredComponentAttribute* RequiredComponentAttribute::Create(Managed::ManagedObject* requiredComponent,
                                                               Managed::ManagedObject* requiredComponent2)
{
    auto* a = Managed::New<RequiredComponentAttribute>();
    a->m_Type0 = requiredComponent;
    a->m_Type1 = requiredComponent2;
    return a;
}

Managed::String* Resolution::ToString() const
{
    return FormatHelper::Format("{0} x {1} @ {2}Hz",
                                {Managed::Box(m_Width), Managed::Box(m_Height), Managed::Box(m_RefreshRate)});
}

DateTime SystemClock::epoch()
{
    return DateTime::FromTicks(kUnixEpochTicks, DateTime::kKindUtc);
}

DateTime SystemClock::now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    int64_t ticks = kUnixEpochTicks + (static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff) * kTicksPerSecond +
                    ts.tv_nsec / 100;
    return DateTime::FromTicks(ticks, DateTime::kKindLocal);
}

} // namespace VivovEngine
