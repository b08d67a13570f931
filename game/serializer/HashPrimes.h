#pragma once
// Prime table sizes of the serializer's prime-sized hash tables, and the type-name hash from which
// the save type registry makes the type ids of saved types.

#include <cstdint>
#include <string_view>

namespace HashPrimes
{
// Largest size ExpandPrime gives.
constexpr int32_t kMaxPrimeCapacity = 0x7FEFFFFD;

// For an even n: n == 2. For an odd n: no odd divisor from 3 up to the square root divides it
// (so 1 counts as prime).
bool IsPrime(int32_t n);
// The first prime of the table that is n or more; past the table, the first odd i from (n | 1)
// upward, at most 0x7FFFFFFD, for which IsPrime holds; n itself when none is found.
int32_t GetPrime(int32_t n);
// GetPrime(2n), or kMaxPrimeCapacity when 2n, taken as unsigned, exceeds it.
int32_t ExpandPrime(int32_t n);
} // namespace HashPrimes

// h = 23, then h = h x 31 + each UTF-16 code unit, in wrapping 32-bit arithmetic.
int32_t TypeNameHash(std::u16string_view text);
