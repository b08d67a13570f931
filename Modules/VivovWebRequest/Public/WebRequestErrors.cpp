#include "Modules/VivovWebRequest/Public/WebRequestErrors.h"

namespace
{
const char* const kErrorTexts[] = {
    nullptr,
    nullptr,
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
    "No Internet Connection",
};

struct StatusPhrase
{
    int32_t status;
    const char* phrase;
};
const StatusPhrase kStatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};
} // namespace

const char* GetWebErrorString(int64_t code)
{
    if (code < 2 || code >= static_cast<int64_t>(sizeof(kErrorTexts) / sizeof(kErrorTexts[0])))
        return nullptr;
    return kErrorTexts[code];
}

const char* GetHTTPStatusString(int64_t status)
{
    for (const StatusPhrase& p : kStatusPhrases)
        if (p.status == status)
            return p.phrase;
    return "Unknown HTTP status";
}

WebRequestError WebErrorFromHostFailure(int64_t systemCode)
{
    if (systemCode >= -1206 && systemCode <= -1201)
        return kWebErrorSSLCertificateError;
    switch (systemCode)
    {
        case -1016:
        case -1015: return kWebErrorUnrecognizedContentEncoding;
        case -1010: return kWebErrorInvalidRedirect;
        case -1009: return kWebErrorNoInternetConnection;
        case -1007: return kWebErrorTooManyRedirects;
        case -1005:
        case -1004: return kWebErrorCannotConnectToHost;
        case -1003: return kWebErrorCannotResolveHost;
        case -1002: return kWebErrorMalformattedUrl;
        case -1001: return kWebErrorTimeout;
        case -999: return kWebErrorAborted;
        case -1200: return kWebErrorSSLCannotConnect;
        case -1102: return kWebErrorReadError;
        case -3003: return kWebErrorWriteError;
        case -72007: return kWebErrorTimeout;
        case 300: return kWebErrorSSLNotSupported;
        case 303: return kWebErrorHeaderNameContainsInvalidCharacters;
        case 305: return kWebErrorMalformattedUrl;
        case 306: return kWebErrorCannotResolveProxy;
        case 122: return kWebErrorLoginFailed;
        default: return kWebErrorUnknown;
    }
}
