#include "game/serializer/objects/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

bool FileLock::Acquire(const std::string& path)
{
    if (m_Fd >= 0)
        return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const unsigned char marker = 0xFF;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    // The open-file-description lock belongs to this descriptor alone: closing some other
    // descriptor of the same file (a second store, a reader) does not drop it, as a per-process
    // lock would.
    if (::pwrite(fd, &marker, 1, 0) != 1 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0)
    {
        ::close(fd);
        return false;
    }
    m_Fd = fd;
    return true;
}

void FileLock::Release()
{
    if (m_Fd < 0)
        return;
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    ::fcntl(m_Fd, F_OFD_SETLK, &lock);
    ::close(m_Fd);
    m_Fd = -1;
}
