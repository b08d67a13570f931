#pragma once
// The web request's error codes with their texts, the HTTP reason phrases, and the mapping of the
// host's URL-loading failures onto the error codes.

#include <cstdint>

enum WebRequestError : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1, // completed without a transfer
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformattedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnectToHost = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttpError = 10,
    kWebErrorWriteError = 11,
    kWebErrorReadError = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHTTPPostError = 15,
    kWebErrorSSLCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSSLNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSSLCertificateError = 23,
    kWebErrorSSLCipherNotAvailable = 24,
    kWebErrorSSLCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSSLShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    kWebErrorNoInternetConnection = 38,
};

inline bool IsWebErrorSuccess(int64_t code)
{
    return code == kWebErrorOK || code == kWebErrorOKCached;
}

// The text of an error code; null for the two successes and for unknown codes.
const char* GetWebErrorString(int64_t code);
// The reason phrase of an HTTP status; "Unknown HTTP status" for any other code.
const char* GetHTTPStatusString(int64_t status);
// The error code of a failure code of the host's URL loading.
WebRequestError WebErrorFromHostFailure(int64_t systemCode);
