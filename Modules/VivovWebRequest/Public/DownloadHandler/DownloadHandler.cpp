#include "Modules/VivovWebRequest/Public/DownloadHandler/DownloadHandler.h"

#include <algorithm>
#include <cctype>

#include "Runtime/Time/RealtimeClock.h"

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32_t DownloadHandler::OnStart()
{
    m_StartTime = GetRealtimeSinceStartup();
    return 0;
}

namespace
{
// Leading blanks skipped, an optional sign, then digits up to the first other character; a minus
// sign or no digits gives 0.
uint64_t ParseContentLength(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    return negative ? 0 : value;
}
} // namespace

void DownloadHandler::OnReceiveHeaders(const WebRequestHeaders& headers)
{
    if (const std::string* type = headers.Find("Content-Type"))
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_ContentType = *type;
    }
    if (const std::string* length = headers.Find("Content-Length"))
    {
        m_ExpectedLength.store(ParseContentLength(*length), std::memory_order_release);
        m_ContentLengthKnown.store(1, std::memory_order_release);
    }
}

std::string DownloadHandler::GetContentType() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_ContentType;
}

uint32_t DownloadHandlerBuffer::OnReceiveData(const uint8_t* bytes, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Data.insert(m_Data.end(), bytes, bytes + length);
    m_Capacity = std::max<uint64_t>(m_Capacity, m_Data.capacity());
    m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    // The length comes from the peer: reserving all of it up front let a response that announces
    // terabytes end the process before a byte arrived. Up to this much is reserved ahead; beyond
    // it the buffer grows with what really arrives, and progress still counts against the whole.
    constexpr uint64_t kMaxReservedAhead = 16u << 20;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (length > m_Capacity)
    {
        m_Data.reserve(static_cast<size_t>(std::min(length, kMaxReservedAhead)));
        m_Capacity = length;
    }
}

std::vector<uint8_t> DownloadHandlerBuffer::CopyData() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Data;
}

uint64_t DownloadHandlerBuffer::GetDataLength() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Data.size();
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Capacity == 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_Data.size()) / static_cast<double>(m_Capacity)));
}
