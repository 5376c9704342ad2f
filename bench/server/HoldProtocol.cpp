/*
 * Builds the request heads the hold benchmark's clients send and reads the server's answers as
 * they pile up in a receive buffer. Both POST heads come from one builder and differ only in the
 * body framing field. completeAnswer relies on answerHead to parse the head, then only checks
 * whether the buffer holds the head plus Content-Length bytes.
 */
#include "bench/server/HoldProtocol.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace benchserver {

const char* const trivialPath = "/trivial";
const char* const bigPath = "/big";

// Each byte is '0' plus (index mod 251) mod 64, so it lies between '0' and '0'+63; index 300 gives
// 49, that is 'a', and index 251 starts over at '0'.
char bigByte(long long index)
{
    // A pattern whose period (251, prime) is no power of two, so that a piece lost or
    // repeated at any boundary of a buffer or a TLS record shows.
    return static_cast<char>('0' + index % 251 % 64);
}

namespace {

std::string postHeadWith(std::string const& framing)
{
    return std::string("POST ") + trivialPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           framing + "\r\n\r\n";
}

} // namespace

std::string postHead(long long contentLength)
{
    return postHeadWith("Content-Length: " + std::to_string(contentLength));
}

std::string chunkedPostHead()
{
    return postHeadWith("Transfer-Encoding: chunked");
}

std::string getHead(std::string const& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

int answerHead(std::string const& buffer, std::size_t* headLength, long long* bodyLength)
{
    const std::size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return buffer.size() > 64 * 1024 ? -1 : 0;
    if (buffer.compare(0, 9, "HTTP/1.1 ") != 0 && buffer.compare(0, 9, "HTTP/1.0 ") != 0)
        return -1;
    const int status = std::atoi(buffer.c_str() + 9);
    if (status < 100 || status > 599)
        return -1;
    std::string head = buffer.substr(0, headEnd + 2);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    // A chunked body has no length this code can read, so such an answer counts as none.
    if (head.find("\r\ntransfer-encoding:") != std::string::npos)
        return -1;
    *bodyLength = 0;
    const std::size_t field = head.find("\r\ncontent-length:");
    if (field != std::string::npos)
        *bodyLength = std::max(0LL, std::atoll(head.c_str() + field + 17));
    *headLength = headEnd + 4;
    return status;
}

int completeAnswer(std::string const& buffer, std::size_t* length)
{
    std::size_t headLength = 0;
    long long bodyLength = 0;
    const int status = answerHead(buffer, &headLength, &bodyLength);
    if (status <= 0)
        return status;
    // With a 40-byte head and Content-Length 10, the answer is whole at 50 buffered bytes; at 45
    // the result is still 0.
    const std::size_t total = headLength + static_cast<std::size_t>(bodyLength);
    if (buffer.size() < total)
        return 0;
    *length = total;
    return status;
}

} // namespace benchserver
