#include "platform/host/UrlOpener.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host
{
bool IsOpenableUrl(const std::string& url)
{
    if (url.size() > 8192)
        return false;
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t prefix = 0;
    if (lower.rfind("https://", 0) == 0)
        prefix = 8;
    else if (lower.rfind("http://", 0) == 0)
        prefix = 7;
    else if (lower.rfind("mailto:", 0) == 0)
        prefix = 7;
    else
        return false;
    if (url.size() == prefix)
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;
    // A leading '-' after the scheme cannot occur, so the handler never sees an option.
    return true;
}

bool OpenUrlWithDesktopHandler(const std::string& url)
{
    if (!IsOpenableUrl(url))
        return false;
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // A grandchild runs the handler so that nobody has to wait for it.
        pid_t grandchild = fork();
        if (grandchild == 0)
        {
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0)
            {
                dup2(devnull, STDIN_FILENO);
                dup2(devnull, STDOUT_FILENO);
            }
            const char* argv[] = {"xdg-open", url.c_str(), nullptr};
            execvp("xdg-open", const_cast<char* const*>(argv));
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace host
