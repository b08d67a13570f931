#include "Classes/DebugAlert.h"

#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "Classes/VivovAppController.h"

void ShowDebugAlert(const char* message, DebugAlertPump pump)
{
    std::fprintf(stderr, "Debug: %s\n", message ? message : "");
    if (!isatty(STDIN_FILENO))
        return;
    std::fprintf(stderr, "Press Enter to continue (Ok)\n");
    for (;;)
    {
        if (pump)
            pump();
        if (VivovAppController* c = CurrentAppController())
            c->platform().GetRunLoop().RunDue();
        pollfd in{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&in, 1, 100);
        if (ready > 0)
        {
            char buffer[256];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0)
                return; // end of input: nobody can press Ok
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == '\n')
                    return;
        }
        else if (ready < 0)
            return;
    }
}
