#pragma once

// The few pieces of HTTP/1.1 the hold benchmark's clients speak to the host's server.
#include <cstddef>
#include <string>

namespace benchserver {

// The route every client of the hold benchmark posts to (answered 200 by the server).
extern const char* const trivialPath;
// The route that answers "GET /big?bytes=N" with N bytes (bigByte(0), bigByte(1), ...).
extern const char* const bigPath;
char bigByte(long long index);

// The head of a POST to the trivial route announcing a body of contentLength bytes.
std::string postHead(long long contentLength);
// The head of a POST to the trivial route whose body comes in chunks.
std::string chunkedPostHead();

// The head of a GET of target (a path with its query).
std::string getHead(std::string const& target);

// Whether buffer starts with a whole answer head: its status, with *headLength the bytes
// of the head and *bodyLength its Content-Length (0 without one); 0 while it is
// incomplete; -1 when it is no HTTP answer or its body has no length this client can read.
int answerHead(std::string const& buffer, std::size_t* headLength, long long* bodyLength);
// Whether buffer starts with a whole answer (head and a body of its Content-Length):
// its status, with *length the bytes it takes; 0 while it is incomplete; -1 when it
// is no HTTP answer or its body has no length this client can read.
int completeAnswer(std::string const& buffer, std::size_t* length);

} // namespace benchserver
