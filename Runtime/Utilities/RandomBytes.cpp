#include "Runtime/Utilities/RandomBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include "Runtime/Logging/LogAssert.h"

namespace
{
RandomSourceFunc g_Source = nullptr;

size_t ReadFromDevice(const char* path, int flags, void* buffer, size_t size)
{
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t SystemRandom(void* buffer, size_t size)
{
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::getrandom(p + done, size - done, 0);
        if (n > 0)
        {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (done == size)
        return size;
    // No getrandom (old kernel or a filter): the device files.
    size_t got = ReadFromDevice("/dev/urandom", 0, buffer, size);
    if (got == 0)
        got = ReadFromDevice("/dev/random", O_NONBLOCK, buffer, size);
    return got;
}
}

bool ReadRandomBytes(void* buffer, size_t size)
{
    if (size == 0)
        return true;
    if (buffer == nullptr)
    {
        ErrorString("ReadRandomBytes: no buffer");
        return false;
    }
    const size_t got = g_Source != nullptr ? g_Source(buffer, size) : SystemRandom(buffer, size);
    if (got != size)
    {
        ErrorString("ReadRandomBytes: the system's random source failed");
        return false;
    }
    return true;
}

void SetRandomSourceForTesting(RandomSourceFunc source)
{
    g_Source = source;
}
