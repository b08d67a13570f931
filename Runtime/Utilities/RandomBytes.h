#pragma once
// Random bytes from the operating system's generator.

#include <cstddef>

// Fills the buffer from the kernel's generator (getrandom, else "/dev/urandom", else "/dev/random"
// without blocking). False, with an error logged, when the system could not provide all of them:
// callers never get predictable bytes in their place.
bool ReadRandomBytes(void* buffer, size_t size);

// Tests replace the system source to exercise the failure path; null restores it. The function
// returns how many bytes it wrote (fewer than asked is a failure).
typedef size_t (*RandomSourceFunc)(void* buffer, size_t size);
void SetRandomSourceForTesting(RandomSourceFunc source);
