// The class-wide parts of the generic helpers: the shared shuffle generator and the name comparer.

#include <chrono>

#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/HandlerSets.h"

namespace GameFramework
{
SeededRandom& CollectionUtils::SharedRandom()
{
    static SeededRandom s_Random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return s_Random;
}

int32_t NameComparer::Compare(VivovEngine::Object* a, VivovEngine::Object* b)
{
    Managed::String* na = a != nullptr ? a->name() : nullptr;
    Managed::String* nb = b != nullptr ? b->name() : nullptr;
    if (nb == nullptr)
        return na == nullptr ? 0 : 1;
    if (na == nullptr)
        return -1;
    const int c = na->View().compare(nb->View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace GameFramework
