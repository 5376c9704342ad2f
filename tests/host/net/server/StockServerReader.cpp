/*
 * Runs one raw request held in memory through a stock httplib server, then compares how far the
 * server read with a framing decision. MemoryStream hands the request's bytes to process_request
 * and keeps everything the server writes back. For the length of one read, Server points outcome_
 * and stream_ at that call's locals, so its handlers can record where the head ended, whether the
 * host's rules refuse the body, and what body they took. read then adds the total bytes consumed,
 * the end-of-stream flag, the interim answer and the final status. disagreement turns that Outcome
 * and a RequestFraming into a message, which is empty when both end the request at the same byte.
 */
#include "tests/host/net/server/StockServerReader.h"

#include "host/net/server/ChunkedBodyScanner.h"

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace vantor {
namespace testing {

namespace {

// Empty text fails, so an empty Content-Length refuses, and so does a sign or a space.
bool isDigits(std::string const& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The request's bytes as the library's stream; what it writes is kept.
class MemoryStream : public httplib::Stream
{
public:
    explicit MemoryStream(std::string const& input) : input_(input) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    // Gives out at most size bytes from at_. Once every byte is out, each further call returns 0,
    // which the library reads as end of stream, and sets pastEnd_; that flag shows the server
    // wanted more than the request held.
    ssize_t read(char* ptr, size_t size) override
    {
        if (at_ >= input_.size()) {
            pastEnd_ = true;
            return 0;
        }
        const std::size_t n = std::min(size, input_.size() - at_);
        std::memcpy(ptr, input_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 443;
    }
    socket_t socket() const override { return 3; }

    std::size_t at() const { return at_; }
    bool pastEnd() const { return pastEnd_; }
    std::string const& output() const { return output_; }

private:
    // A reference to the caller's string, so the string must outlive the stream; Server::read
    // keeps both in one scope.
    std::string const& input_;
    std::size_t at_ = 0;
    bool pastEnd_ = false;
    std::string output_;
};

// A list of codings that names no coding but identity (in any letter case); empty
// elements name nothing.
bool identityOnly(std::string const& value)
{
    // Looping while at equals size lets an element after a trailing comma be seen, and std::min
    // turns npos (no further comma) into the end of the value, so the last element is taken too.
    // For example, "identity, ,IDENTITY" yields "identity", "" and "IDENTITY", and all three pass.
    std::size_t at = 0;
    while (at <= value.size()) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        std::size_t first = at;
        std::size_t last = comma;
        while (first < last && (value[first] == ' ' || value[first] == '\t'))
            ++first;
        while (last > first && (value[last - 1] == ' ' || value[last - 1] == '\t'))
            --last;
        if (last > first) {
            // strncasecmp compares only last - first bytes, so the length check is what stops a
            // prefix such as "ident" from passing.
            if (strncasecmp(value.c_str() + first, "identity", last - first) != 0 || last - first != 8)
                return false;
        }
        // After the last element comma equals size, so at becomes size + 1 and the loop ends.
        at = comma + 1;
    }
    return true;
}

} // namespace

class StockServerReader::Server : public httplib::Server
{
public:
    // Every path of the four body-taking methods goes to takeBody, and GET and OPTIONS go to a
    // handler that reads no body. Other methods reach no handler, so handled stays false.
    // set_payload_max_length also lets the library refuse bodies larger than maxBodyBytes on its
    // own.
    explicit Server(std::uint64_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes)
    {
        const HandlerWithContentReader withBody = [this](httplib::Request const& request, httplib::Response& response,
                                                         httplib::ContentReader const& reader) {
            takeBody(request, reader);
            response.status = outcome_->refused ? 400 : 200;
        };
        const Handler withoutBody = [this](httplib::Request const&, httplib::Response& response) {
            outcome_->handled = true;
            // The stream's position when this handler starts; disagreement compares it with the
            // framing's head length.
            outcome_->headRead = stream_->at();
            response.status = 200;
        };
        Post(".*", withBody);
        Put(".*", withBody);
        Patch(".*", withBody);
        Delete(".*", withBody);
        Get(".*", withoutBody);
        Options(".*", withoutBody);
        set_payload_max_length(static_cast<size_t>(maxBodyBytes));
    }

    Outcome read(std::string const& request)
    {
        Outcome outcome;
        MemoryStream stream(request);
        // outcome_ and stream_ point at this call's locals only while process_request runs, and
        // they are cleared before those locals go out of scope.
        outcome_ = &outcome;
        stream_ = &stream;
        bool closed = false;
        // The setup callback marks that the library accepted the request line and header fields;
        // if it never runs, parsed stays false.
        process_request(stream, false, closed, [&outcome](httplib::Request& parsed) {
            outcome.parsed = true;
            outcome.method = parsed.method;
        });
        outcome_ = nullptr;
        stream_ = nullptr;
        outcome.consumed = stream.at();
        outcome.pastEnd = stream.pastEnd();
        std::string const& output = stream.output();
        const char* const interim = "HTTP/1.1 100 Continue\r\n\r\n";
        // Only the start of the output is checked, because an interim answer can only come before
        // the final one.
        outcome.continued = output.compare(0, std::strlen(interim), interim) == 0;
        // The last status line is the final answer. Adding 9 skips "HTTP/1.1 ", so "HTTP/1.1 100
        // Continue\r\n\r\nHTTP/1.1 200 OK" gives 200.
        const std::size_t last = output.rfind("HTTP/1.1 ");
        if (last != std::string::npos)
            outcome.status = std::atoi(output.c_str() + last + 9);
        return outcome;
    }

private:
    // The refusals of the host's handler before it reads a body.
    bool hostRefuses(httplib::Request const& request) const
    {
        for (auto const& header : request.headers) {
            if (header.first.find('\0') != std::string::npos || header.second.find('\0') != std::string::npos)
                return true;
            // Whitespace before the colon.
            if (!header.first.empty() && (header.first.back() == ' ' || header.first.back() == '\t'))
                return true;
        }
        // Any transfer coding but chunked alone in one field (400 or 501).
        if (request.has_header("Transfer-Encoding") &&
            (request.get_header_value_count("Transfer-Encoding") != 1 ||
             strcasecmp(request.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0))
            return true;
        // Any content coding but identity (415), in any of its fields.
        for (size_t i = 0; i < request.get_header_value_count("Content-Encoding"); ++i)
            if (!identityOnly(request.get_header_value("Content-Encoding", i)))
                return true;
        // Every Content-Length field must be all digits and must match the first field as text, so
        // "10" and "010" count as a conflict and refuse.
        const bool hasLength = request.has_header("Content-Length");
        if (hasLength) {
            const std::string first = request.get_header_value("Content-Length");
            for (size_t i = 0; i < request.get_header_value_count("Content-Length"); ++i) {
                const std::string value = request.get_header_value("Content-Length", i);
                if (!isDigits(value) || value != first)
                    return true;
            }
            // More than 18 digits refuses before stoull could overflow, because 18 nines is still
            // below 2^64. Otherwise a value above maxBodyBytes_ refuses.
            if (first.size() > 18 || std::stoull(first) > maxBodyBytes_)
                return true;
        }
        // Any Transfer-Encoding still present here is a lone "chunked", because every other value
        // returned earlier.
        return request.method == "DELETE" && !hasLength && request.has_header("Transfer-Encoding");
    }

    // Records where the head ended, then either refuses (the route answers 400) or reads the body
    // to its end into outcome.body.
    void takeBody(httplib::Request const& request, httplib::ContentReader const& reader)
    {
        Outcome& outcome = *outcome_;
        outcome.handled = true;
        outcome.headRead = stream_->at();
        outcome.refused = hostRefuses(request);
        if (outcome.refused)
            return;
        // For multipart, the first callback accepts each part's header and the second appends part
        // content, so body holds content without the boundaries. For that reason disagreement
        // skips its size check on transformed bodies.
        outcome.transformed = request.is_multipart_form_data();
        if (request.is_multipart_form_data())
            outcome.bodyRead = reader([](httplib::MultipartFormData const&) { return true; },
                                      [&outcome](const char* data, size_t size) {
                                          outcome.body.append(data, size);
                                          return true;
                                      });
        else
            outcome.bodyRead = reader([&outcome](const char* data, size_t size) {
                outcome.body.append(data, size);
                return true;
            });
    }

    // Also passed to set_payload_max_length, so the host's length rule and the library's limit
    // share one bound.
    std::uint64_t maxBodyBytes_;
    Outcome* outcome_ = nullptr;
    MemoryStream* stream_ = nullptr;
};

StockServerReader::StockServerReader(std::uint64_t maxBodyBytes) : server_(new Server(maxBodyBytes)) {}

// Defined here, where Server is complete, because unique_ptr needs the complete type to delete it.
StockServerReader::~StockServerReader() = default;

StockServerReader::Outcome StockServerReader::read(std::string const& request)
{
    return server_->read(request);
}

std::string StockServerReader::disagreement(std::string const& request, std::size_t headBytes,
                                            server::RequestFraming const& framing)
{
    using Body = server::RequestFraming::Body;
    const Outcome outcome = read(request);
    // Refused before the body by the library for a range it cannot serve.
    if (outcome.status == 416)
        return std::string();
    // A head the library rejects agrees only with a framing that reads no body.
    if (!outcome.parsed)
        return framing.body == Body::None ? std::string() : "the library refuses the head, the framing reads a body";
    // No route took it (PRI, HEAD, a path with a line end in it): the library refuses
    // it, and the host closes the connection after that refusal.
    if (!outcome.handled)
        return std::string();

    // Where the framing ends the request, and whether all of it is here.
    std::size_t end = headBytes;
    bool whole = true;
    bool invalid = false;
    std::uint64_t chunkData = 0;
    // Works out end, the byte where the framing stops the request, and whole, whether the request
    // holds all of the body.
    switch (framing.body) {
    case Body::None:
    case Body::Refused:
        break;
    case Body::Length:
        // For example, with headBytes 40, a length of 10 and a 45-byte request, 10 > 5, so whole
        // is false and end is 45.
        whole = framing.length <= request.size() - headBytes;
        end = whole ? headBytes + static_cast<std::size_t>(framing.length) : request.size();
        break;
    case Body::Chunked: {
        server::ChunkedBodyScanner chunks;
        // The scanner runs over the bytes after the head. More means it ran out of input, and
        // Invalid means it found a fault at the position it returns.
        end = headBytes + chunks.scan(request.data() + headBytes, request.size() - headBytes);
        whole = chunks.state() != server::ChunkedBodyScanner::State::More;
        invalid = chunks.state() == server::ChunkedBodyScanner::State::Invalid;
        chunkData = chunks.dataBytes();
        break;
    }
    // A body that lasts until the connection closes can never be complete in memory.
    case Body::UntilClose:
        end = request.size();
        whole = false;
        break;
    }
    const std::string read = " (the library read " + std::to_string(outcome.consumed) + " bytes" +
                             (outcome.pastEnd ? " and wanted more" : "") + ", the framing ends at " +
                             std::to_string(end) + ")";

    // The head is checked first, because every later comparison assumes both sides agree on where
    // the body begins.
    if (outcome.headRead != headBytes)
        return "the head is " + std::to_string(outcome.headRead) + " bytes for the library, " +
               std::to_string(headBytes) + " for the framing";
    if (outcome.refused != (framing.body == Body::Refused))
        return outcome.refused ? std::string("the host refuses the body, the framing reads it")
                               : std::string("the framing refuses a body the host reads");
    if (framing.body == Body::Refused)
        return std::string();
    // With no body, the library must stop exactly at the head and must not ask for more.
    if (framing.body == Body::None)
        return outcome.consumed == headBytes && !outcome.pastEnd ? std::string() : "no body for the framing" + read;
    if (framing.expectsContinue != outcome.continued)
        return framing.expectsContinue ? "an interim answer the library does not give"
                                       : "no interim answer where the library gives one";
    // Chunks the framing finds invalid are refused (the library gets none of them), and
    // the connection closes after the refusal. Where the library takes them, the fault
    // the framing found lies within what the library read of the body.
    if (invalid)
        return !outcome.bodyRead || end <= outcome.consumed ? std::string()
                                                             : "chunks refused past the library's body" + read;
    // A multipart reader that stopped early agrees as long as it read no further than the
    // framing's end.
    if (outcome.transformed && !outcome.bodyRead)
        return outcome.consumed <= end ? std::string() : "a multipart body" + read;
    // An incomplete body agrees only when the library took every byte and then asked for more.
    if (!whole)
        return outcome.pastEnd && outcome.consumed == request.size() ? std::string() : "an unfinished body" + read;
    // A complete body agrees only when the library read it fully, stopped exactly at end and asked
    // for nothing more.
    if (!outcome.bodyRead || outcome.consumed != end || outcome.pastEnd)
        return "the body's end" + read;
    // For plain chunked bodies, the decoded size must equal the data bytes the scanner counted.
    if (framing.body == Body::Chunked && !outcome.transformed && outcome.body.size() != chunkData)
        return "chunk data of " + std::to_string(outcome.body.size()) + " bytes for the library, " +
               std::to_string(chunkData) + " for the framing";
    return std::string();
}

} // namespace testing
} // namespace vantor
