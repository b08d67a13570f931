#pragma once
// Opening a link with the desktop's handler. The text comes from game scripts, so it is checked
// (http, https or mailto only, no control characters or spaces) and handed to the handler as one
// argument of a direct exec: it never passes through a shell.

#include <string>

namespace host
{
bool IsOpenableUrl(const std::string& url);
// Starts "xdg-open <url>" without waiting for it. False when the URL is refused or the handler could
// not be started.
bool OpenUrlWithDesktopHandler(const std::string& url);
} // namespace host
