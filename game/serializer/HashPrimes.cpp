// Prime table sizes and the type-name hash.

#include "game/serializer/HashPrimes.h"

#include <cmath>

namespace
{
// Ascending primes, each the first prime above 1.2 times the one before.
constexpr int32_t kPrimes[72] = {
    3, 5, 7, 11, 17, 23, 29, 37, 47, 59, 71, 89, 107, 131, 163, 197, 239, 293, 353, 431, 521, 631,
    761, 919, 1103, 1327, 1597, 1931, 2333, 2801, 3371, 4049, 4861, 5839, 7013, 8419, 10103, 12143,
    14591, 17519, 21023, 25229, 30293, 36353, 43627, 52361, 62851, 75431, 90523, 108631, 130363,
    156437, 187751, 225307, 270371, 324449, 389357, 467237, 560689, 672827, 807403, 968897, 1162687,
    1395263, 1674319, 2009191, 2411033, 2893249, 3471899, 4166287, 4999559, 5999471,
};
} // namespace

bool HashPrimes::IsPrime(int32_t n)
{
    if ((n & 1) == 0)
        return n == 2;
    const int64_t limit = static_cast<int64_t>(std::sqrt(static_cast<double>(n < 0 ? 0 : n)));
    for (int64_t d = 3; d <= limit; d += 2)
    {
        if (n % d == 0)
            return false;
    }
    return true;
}

int32_t HashPrimes::GetPrime(int32_t n)
{
    for (int32_t p : kPrimes)
    {
        if (p >= n)
            return p;
    }
    if ((n | 1) == 0x7FFFFFFF)
        return n;
    for (int64_t i = n | 1; i <= 0x7FFFFFFD; i += 2)
    {
        if (IsPrime(static_cast<int32_t>(i)))
            return static_cast<int32_t>(i);
    }
    return n;
}

int32_t HashPrimes::ExpandPrime(int32_t n)
{
    const uint32_t doubled = static_cast<uint32_t>(n) * 2u;
    if (doubled > static_cast<uint32_t>(kMaxPrimeCapacity))
        return kMaxPrimeCapacity;
    return GetPrime(static_cast<int32_t>(doubled));
}

int32_t TypeNameHash(std::u16string_view text)
{
    uint32_t h = 23;
    for (char16_t c : text)
        h = h * 31u + c;
    return static_cast<int32_t>(h);
}
