// How the host's HTTPS server copes while one address holds many waiting connections.
//
// Each case starts the server in a child process of its own (HoldServerProcess: TLS with
// the test certificates, default options unless said) and holds N connections of one kind
// from 127.0.0.1 with one thread, a handshake flood with four (HeldConnections; a
// connection the server ends is opened anew, so that N stay open). Meanwhile another
// client, from 127.0.0.2, posts to a trivial route one request at a time, each on a fresh
// TLS connection, 150 ms from one start to the next, for 12 s (past the server's first
// round of closing idle connections at its 10 s head time-out); each answer is awaited
// 30 s at most, so that a stalled server shows as "no answer within 30 s". Printed per case:
// how many connections reached their held state and how many the server had accepted (its
// descriptors beyond the idle ones), how often and how the server ended one, that client's
// answers (median, slowest), the server's threads and resident memory idle and while held
// (from /proc/<child>), and the memory per held connection (held less idle, over N and
// over the connections the server had accepted), and for kept-busy and handshake-flood the
// answers or handshakes a second of the held side. A summary table ends the run. The case
// "ordinary-load" instead posts from 50 clients, 200 posts each on kept connections, and
// prints requests per second and the slowest answer; "chunked-100mb" posts one chunked
// body of 100 MB (refused past the 16 MiB body limit, sent until the server answers or
// closes) and prints the growth of the server's peak resident memory (VmHWM, reset to its
// resident memory before).
//
// Four cases also print the statuses of the other address's answers and the server's
// peak resident memory (VmHWM). Three of them press on the server's budget for bodies
// held in memory (256 MiB by default): in "large-starts" and "small-starts" the held
// connections start bodies and send no more, and the other address posts 40,000 bytes
// instead of "{}"; "tricklers-in-line" first holds three quarters of the budget (192
// MiB) with 16 bodies from 8 addresses (127.0.0.10 to .17, two each: Content-Length 16
// MiB, then 12 MiB of it), then starts N tricklers, one from each of 127.0.0.20 on
// (Content-Length 16 MiB, 100 KiB of it at once, then a byte a second), and only then
// does the other address post, 300 KiB each time. In "slow-reader" one client from
// 127.0.0.1 fetches an answer of N MiB (GET /big?bytes=, a route of the benchmark's
// server) and reads it at 200 KiB/s, checking each byte, while the other address posts
// until it is done (the probe time at least); printed: whether the answer came whole,
// and in how long.
//
//   bench_server_hold [--case NAME[,NAME...]]... [--n N] [--probe-s S] [--cap-s S] [--posts P]
//                     [--server-threads T]
//
// Cases (default: all): idle-tcp (1,000 and 10,000), head-trickle (500), kept-idle
// (1,000), body-trickle (200), body-announced (50: Content-Length at the body limit, then
// a byte a second), chunked-trickle (20: a chunked body a byte a second), refused-sending
// (500), answers-unread (200: requests pipelined until the socket is full, no answer
// read), answers-slow-read (200: the same, 1 KiB of answers read every 2 s), kept-busy
// (200: the next request as soon as the answer came), handshake-flood (64 in flight from 4
// threads: connect, full handshake, close), over-cap (200 idle TCP connections against a
// cap of 4 per address), ordinary-load (50 clients), chunked-100mb (100 MB), large-starts
// (8,000: Content-Length 16 MiB, then 64 KiB + 1 byte), small-starts (4,000: Content-Length
// 64 KiB, then 32 KiB), tricklers-in-line (8 tricklers; past 200 they share addresses),
// slow-reader (8 MiB). --n replaces the sizes of the chosen cases (the clients of
// ordinary-load, the MB of chunked-100mb, the tricklers of tricklers-in-line, the MiB of
// slow-reader); --probe-s the time the other address posts, --cap-s the longest wait for
// one answer, --posts the posts of each ordinary-load client, --server-threads the
// server's request threads (its default: 128).
#include "bench/server/DeadlineHttpsClient.h"
#include "bench/server/HeldConnections.h"
#include "bench/server/HoldProtocol.h"
#include "bench/server/HoldServerProcess.h"
#include "host/net/server/HostServer.h"

#include <openssl/ssl.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace benchserver;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char* const otherAddress = "127.0.0.2";
const auto probeInterval = milliseconds(150);

struct Settings {
    std::vector<std::string> cases;
    int n = 0; // 0: the cases' own sizes
    // Longer than the server's head time-out (10 s), so that its first round of closing
    // idle connections (and their renewal) falls within.
    double probeSeconds = 12;
    int capSeconds = 30;
    int posts = 200;
    int serverThreads = 0; // 0: the server's default
};

enum class Mode {
    Hold,     // held connections while the other address posts
    Load,     // the ordinary load instead
    BigBody,  // one chunked body of n MB: the growth of the server's peak memory
    Line,     // bodies that fill three quarters of the budget, then n tricklers, then the other address
    SlowRead, // one answer of n MiB read slowly while the other address posts
};

struct Case {
    std::string name;
    std::string what;
    HoldKind kind = HoldKind::IdleTcp;
    int n = 0;
    int perPeerCap = 0;
    Mode mode = Mode::Hold;
    // The other address posts a body of this many bytes (0: "{}").
    long long probeBytes = 0;
    // BodyStart kinds: the body their heads announce and the bytes of it sent at once.
    long long announced = 0;
    long long atOnce = 0;
    // Also printed: the statuses of the other address's answers and the server's peak
    // resident memory (VmHWM).
    bool detailed = false;
};

const vantor::server::HostServer::Options serverDefaults;
constexpr long long KiB = 1024;
constexpr long long MiB = 1024 * KiB;
// The body bytes a server holds at once before the large ones wait: three quarters of its budget.
const long long largeBodiesBudget = serverDefaults.maxBufferedBodyBytes / 4 * 3;

// tricklers-in-line: the bodies that fill three quarters of the budget (their announced
// length the body limit), two from each of eight addresses, and where the tricklers
// come from and what they send before their byte a second.
constexpr int fillers = 16;
constexpr int fillerAddresses = 8;
const char* const fillerFirstAddress = "127.0.0.10";
const char* const tricklerFirstAddress = "127.0.0.20";
constexpr long long tricklerStart = 100 * KiB;
// slow-reader: the rate its client reads at.
constexpr long long slowReadRate = 200 * KiB;

// The address count places after first ("127.0.0.10" and 3: "127.0.0.13").
std::string addressAfter(std::string const& first, int count)
{
    const std::size_t dot = first.rfind('.');
    return first.substr(0, dot + 1) + std::to_string(std::atoi(first.c_str() + dot + 1) + count);
}

// A handshake flood comes from this many client threads (one alone is slower than the server).
constexpr int floodThreads = 4;

// The held connections of a case: on one thread, or a handshake flood's on several, each
// with its share of the count.
class HeldGroup
{
public:
    // announced, atOnce: see HeldConnections::setBodyStart() (0: its defaults); sources:
    // see HeldConnections::setSources().
    HeldGroup(HoldKind kind, int count, std::uint16_t port, SSL_CTX* tls, long long announced = 0,
              long long atOnce = 0, std::vector<std::string> const& sources = {})
    {
        const int threads = kind == HoldKind::HandshakeFlood ? std::min(floodThreads, std::max(1, count)) : 1;
        for (int thread = 0; thread < threads; ++thread) {
            parts_.push_back(std::make_unique<HeldConnections>(kind, count / threads + (thread < count % threads),
                                                               port, tls,
                                                               vantor::server::HostServer::Options().maxBodyBytes));
            if (announced > 0)
                parts_.back()->setBodyStart(announced, atOnce);
            parts_.back()->setSources(sources);
        }
    }
    void start()
    {
        for (auto& part : parts_)
            part->start();
    }
    void stop()
    {
        for (auto& part : parts_)
            part->stop();
    }
    int held() const { return static_cast<int>(sum(&HeldConnections::held)); }
    long long renewed() const { return sum(&HeldConnections::renewed); }
    long long failedOpens() const { return sum(&HeldConnections::failedOpens); }
    long long completed() const { return sum(&HeldConnections::completed); }
    std::map<std::string, long long> endings() const
    {
        std::map<std::string, long long> all;
        for (auto& part : parts_)
            for (auto const& ending : part->endings())
                all[ending.first] += ending.second;
        return all;
    }

private:
    template <typename Count>
    long long sum(Count (HeldConnections::*count)() const) const
    {
        long long total = 0;
        for (auto& part : parts_)
            total += ((*part).*count)();
        return total;
    }

    std::vector<std::unique_ptr<HeldConnections>> parts_;
};

// What the held connections of a kind get done, counted a second; null for the others.
const char* completedWhat(HoldKind kind)
{
    return kind == HoldKind::KeptBusy ? "answers" : kind == HoldKind::HandshakeFlood ? "handshakes" : nullptr;
}

std::vector<Case> allCases()
{
    return {
        {"idle-tcp", "idle TCP connections (connect, send nothing)", HoldKind::IdleTcp, 1000, 0, Mode::Hold},
        {"idle-tcp", "idle TCP connections (connect, send nothing)", HoldKind::IdleTcp, 10000, 0, Mode::Hold},
        {"head-trickle", "TLS heads a byte a second (handshake done, then the head one byte a second)",
         HoldKind::HeadTrickle, 500, 0, Mode::Hold},
        {"kept-idle", "kept connections idle (TLS, one request answered, then idle)", HoldKind::KeptIdle, 1000, 0,
         Mode::Hold},
        {"body-trickle", "bodies a byte a second (TLS, head with Content-Length 4096, then a body byte a second)",
         HoldKind::BodyTrickle, 200, 0, Mode::Hold},
        {"body-announced",
         "bodies announced at the limit (TLS, Content-Length at the body limit, 16 MiB, then a body byte a second)",
         HoldKind::BodyAnnounced, 50, 0, Mode::Hold},
        {"chunked-trickle",
         "chunked bodies a byte a second (TLS, a chunked head and a 1 MiB chunk's size line, then a byte a second)",
         HoldKind::ChunkedTrickle, 20, 0, Mode::Hold},
        {"refused-sending",
         "refused and still sending (TLS, Content-Length over the body limit, answered 413, then a byte a second)",
         HoldKind::RefusedSending, 500, 0, Mode::Hold},
        {"answers-unread",
         "answers unread (TLS, small requests pipelined until the socket is full, no answer read, a request more "
         "tried each second)",
         HoldKind::AnswersUnread, 200, 0, Mode::Hold},
        {"answers-slow-read",
         "answers read slowly (TLS, small requests pipelined as the socket takes them, 1 KiB of the answers read "
         "every 2 s)",
         HoldKind::AnswersSlowRead, 200, 0, Mode::Hold},
        {"kept-busy", "kept connections busy (TLS, each posting its next request as soon as its answer came)",
         HoldKind::KeptBusy, 200, 0, Mode::Hold},
        {"handshake-flood",
         "a handshake flood (N in flight from 4 threads: connect, a full TLS handshake, close, again at once)",
         HoldKind::HandshakeFlood, 64, 0, Mode::Hold},
        {"over-cap", "idle TCP connections over a cap (server with maxConnectionsPerPeer 4)", HoldKind::IdleTcp, 200,
         4, Mode::Hold},
        {"ordinary-load", "ordinary load (clients posting on kept TLS connections from 127.0.0.1; a client's first post opens "
         "its connection)", HoldKind::IdleTcp, 50,
         0, Mode::Load},
        {"chunked-100mb",
         "one chunked body of N MB from 127.0.0.1, refused past the body limit (16 MiB), sent until the server's "
         "answer or close: the growth of the server's peak resident memory",
         HoldKind::IdleTcp, 100, 0, Mode::BigBody},
        {"large-starts",
         "large bodies started (TLS, Content-Length at the body limit, 16 MiB, then its first 64 KiB + 1 byte at "
         "once, then nothing); the other address posts 40,000 bytes",
         HoldKind::BodyStart, 8000, 0, Mode::Hold, 40000, serverDefaults.maxBodyBytes, 64 * KiB + 1, true},
        {"small-starts",
         "small bodies started (TLS, Content-Length 64 KiB, then half of it at once, then nothing); the other "
         "address posts 40,000 bytes",
         HoldKind::BodyStart, 4000, 0, Mode::Hold, 40000, 64 * KiB, 32 * KiB, true},
        {"tricklers-in-line",
         "three quarters of the body budget held (16 bodies from 127.0.0.10-17, two each: Content-Length 16 MiB, "
         "12 MiB sent), then N tricklers from 127.0.0.20 on (one each: Content-Length 16 MiB, 100 KiB sent, then "
         "a byte a second); then the other address posts 300 KiB",
         HoldKind::BodyStartTrickle, 8, 0, Mode::Line, 300 * KiB, serverDefaults.maxBodyBytes, tricklerStart, true},
        {"slow-reader",
         "one answer of N MiB (GET /big) read at 200 KiB/s from 127.0.0.1 while the other address posts (until "
         "the answer ends, for the probe time at least)",
         HoldKind::IdleTcp, 8, 0, Mode::SlowRead, 0, 0, 0, true},
    };
}

struct Answers {
    std::vector<double> seconds; // of the 200 answers
    int sent = 0;
    int timedOut = 0;
    int failed = 0; // no answer for another reason, or not a 200
    std::string firstFailure;
    std::map<int, int> statuses; // how many of each (0: none came)

    void add(DeadlineHttpsClient::Answer const& answer)
    {
        ++sent;
        ++statuses[answer.status];
        if (answer.status == 200) {
            seconds.push_back(answer.seconds);
            return;
        }
        if (answer.timedOut) {
            ++timedOut;
            return;
        }
        ++failed;
        if (firstFailure.empty())
            firstFailure = answer.status ? "answered " + std::to_string(answer.status) : answer.error;
    }
    void add(Answers const& other)
    {
        seconds.insert(seconds.end(), other.seconds.begin(), other.seconds.end());
        sent += other.sent;
        timedOut += other.timedOut;
        failed += other.failed;
        for (auto const& status : other.statuses)
            statuses[status.first] += status.second;
        if (firstFailure.empty())
            firstFailure = other.firstFailure;
    }
    // 0 when there is none.
    double quantile(double q)
    {
        if (seconds.empty())
            return 0;
        std::sort(seconds.begin(), seconds.end());
        return seconds[static_cast<std::size_t>(q * double(seconds.size() - 1))];
    }
};

std::string milliText(double seconds)
{
    if (seconds <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, seconds < 0.1 ? "%.1f ms" : "%.0f ms", seconds * 1e3);
    return text;
}

// "200 x80, 503 x2, none x1".
std::string statusesText(Answers const& answers)
{
    std::string text;
    for (auto const& status : answers.statuses)
        text += (text.empty() ? "" : ", ") + (status.first ? std::to_string(status.first) : std::string("none")) +
                " x" + std::to_string(status.second);
    return text.empty() ? "-" : text;
}

// The slowest answer, or the wait that ended without one.
std::string slowestText(Answers& answers, int capSeconds)
{
    if (answers.timedOut)
        return "no answer within " + std::to_string(capSeconds) + " s";
    if (answers.seconds.empty())
        return "no answer";
    return milliText(answers.quantile(1.0));
}

struct Result {
    Case holdCase;
    std::string error;
    int held = 0; // when probing started
    int heldMin = 0, heldMax = 0;
    // Connections the server had accepted while probing (its descriptors beyond the idle ones).
    int acceptedMin = 0, acceptedMax = 0;
    double setupSeconds = 0;
    double renewedPerSecond = 0;
    Answers answers;
    double loadPerSecond = 0;
    double completedPerSecond = 0; // while probing: see completedWhat()
    // BigBody: the server's answer, the bytes the connection took, and the server's peak
    // resident memory before (its resident memory when the peak was reset) and after.
    DeadlineHttpsClient::Answer bigAnswer;
    long long bigSent = 0;
    bool peakReset = false;
    long long peakBeforeKiB = 0, peakAfterKiB = 0;
    HoldServerProcess::Sample idle, peak;
    long long peakResidentProbing = 0;
    int acceptedAtPeak = 0; // connections the server had accepted at that moment
    long long highWaterKiB = 0; // the server's peak resident memory (VmHWM) at the end
    // Line: the connections held of each part, fewest..most while probing, and the
    // server's resident memory once the bodies were held.
    int fillersMin = 0, fillersMax = 0, tricklersMin = 0, tricklersMax = 0;
    long long filledResidentKiB = 0;
    // SlowRead: the answer and what of it came.
    DeadlineHttpsClient::Answer slowAnswer;
    DeadlineHttpsClient::Fetched fetched;

    // Memory per held connection: over the N held (with the bodies that fill the budget
    // first in a Line), and over those the server had accepted.
    double perHeldKiB() const
    {
        const int held = holdCase.n + (holdCase.mode == Mode::Line ? fillers : 0);
        return double(peakResidentProbing - idle.residentKiB) / held;
    }
    double perAcceptedKiB() const
    {
        return double(peakResidentProbing - idle.residentKiB) / std::max(1, acceptedAtPeak);
    }
};

class Run
{
public:
    explicit Run(Settings settings) : settings_(std::move(settings))
    {
        char pattern[] = "/tmp/bench_server_hold.XXXXXX";
        if (::mkdtemp(pattern))
            folder_ = pattern;
    }
    ~Run()
    {
        if (tls_)
            SSL_CTX_free(tls_);
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    Result run(Case const& holdCase);

private:
    milliseconds cap() const { return milliseconds(settings_.capSeconds * 1000); }
    // The clients' TLS context, made once the first server has made the certificates.
    SSL_CTX* tls();
    bool startServer(HoldServerProcess& server, Case const& holdCase, Result& result);
    void hold(HoldServerProcess& server, Result& result);
    void line(HoldServerProcess& server, Result& result);
    void slowRead(HoldServerProcess& server, Result& result);
    // The other address posts for the probe time (and on while *busy), one post at a time,
    // while the server's figures and heldNow() are sampled; returns the seconds it took.
    double probe(HoldServerProcess& server, Result& result, std::function<int()> const& heldNow,
                 std::function<void()> const& sampled = {}, std::atomic<bool> const* busy = nullptr);
    void load(HoldServerProcess& server, Result& result);
    void bigBody(HoldServerProcess& server, Result& result);

    Settings settings_;
    std::string folder_;
    SSL_CTX* tls_ = nullptr;
};

SSL_CTX* Run::tls()
{
    if (!tls_) {
        tls_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(tls_, (folder_ + "/certs/server-ca.crt").c_str(), nullptr);
        SSL_CTX_set_verify(tls_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_mode(tls_, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                                   SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_set_options(tls_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    }
    return tls_;
}

bool Run::startServer(HoldServerProcess& server, Case const& holdCase, Result& result)
{
    if (folder_.empty()) {
        result.error = "no temporary folder";
        return false;
    }
    if (!server.start(folder_ + "/certs", holdCase.perPeerCap, settings_.serverThreads, &result.error))
        return false;
    // The first handshake and request thread of the server, before its idle figures.
    DeadlineHttpsClient first(tls(), otherAddress, server.port(), false);
    const auto answer = first.post("{}", cap());
    if (answer.status != 200) {
        result.error = "the first request was not answered 200: " +
                       (answer.timedOut ? std::string("no answer") : answer.status ? std::to_string(answer.status)
                                                                                     : answer.error);
        return false;
    }
    std::this_thread::sleep_for(milliseconds(300));
    result.idle = server.sample();
    result.peak = result.idle;
    return true;
}

Result Run::run(Case const& holdCase)
{
    Result result;
    result.holdCase = holdCase;
    HoldServerProcess server;
    if (!startServer(server, holdCase, result))
        return result;
    switch (holdCase.mode) {
    case Mode::Hold:
        hold(server, result);
        break;
    case Mode::Load:
        load(server, result);
        break;
    case Mode::BigBody:
        bigBody(server, result);
        break;
    case Mode::Line:
        line(server, result);
        break;
    case Mode::SlowRead:
        slowRead(server, result);
        break;
    }
    server.stop();
    return result;
}

HoldServerProcess::Sample samplePeak(HoldServerProcess const& server, Result& result)
{
    const auto now = server.sample();
    result.peak.threads = std::max(result.peak.threads, now.threads);
    result.peak.residentKiB = std::max(result.peak.residentKiB, now.residentKiB);
    return now;
}

// Until count of the group are held, or their number reaches no new high for 2 s
// (limit at most); the seconds it took.
double settle(HoldServerProcess const& server, Result& result, HeldGroup const& held, int count,
              std::chrono::seconds limit)
{
    const auto setupStart = Clock::now();
    auto lastHigh = setupStart;
    int high = 0;
    for (;;) {
        std::this_thread::sleep_for(milliseconds(100));
        samplePeak(server, result);
        const auto now = Clock::now();
        const int current = held.held();
        if (current > high) {
            high = current;
            lastHigh = now;
        }
        if (current >= count || now - lastHigh >= std::chrono::seconds(2) || now - setupStart >= limit)
            break;
    }
    return std::chrono::duration<double>(Clock::now() - setupStart).count();
}

std::string endingsText(HeldGroup const& held)
{
    std::string endings;
    for (auto const& ending : held.endings())
        endings += (endings.empty() ? "" : ", ") + ending.first + " " + std::to_string(ending.second);
    return endings;
}

void Run::hold(HoldServerProcess& server, Result& result)
{
    Case const& holdCase = result.holdCase;
    HeldGroup held(holdCase.kind, holdCase.n, server.port(), tls(), holdCase.announced, holdCase.atOnce);
    held.start();
    // 10 s at most; the bodies started by thousands of connections may take longer.
    result.setupSeconds =
        settle(server, result, held, holdCase.n, std::chrono::seconds(holdCase.announced > 0 ? 60 : 10));
    result.held = result.heldMin = result.heldMax = held.held();
    const long long renewedBefore = held.renewed();
    const long long completedBefore = held.completed();

    const double probed = probe(server, result, [&held] { return held.held(); });
    result.renewedPerSecond = double(held.renewed() - renewedBefore) / probed;
    result.completedPerSecond = double(held.completed() - completedBefore) / probed;

    std::printf("   held: %d of %d after %.1f s; while probing %d..%d held, %.1f renewed a second "
                "(%lld in all, %lld opens failed); accepted by the server while probing: %d..%d\n",
                result.held, holdCase.n, result.setupSeconds, result.heldMin, result.heldMax, result.renewedPerSecond,
                held.renewed(), held.failedOpens(), result.acceptedMin, result.acceptedMax);
    if (const char* what = completedWhat(holdCase.kind))
        std::printf("   held connections: %.0f %s a second while probing\n", result.completedPerSecond, what);
    const std::string endings = endingsText(held);
    if (!endings.empty())
        std::printf("   the server ended held connections: %s\n", endings.c_str());
    result.highWaterKiB = server.sample().peakResidentKiB;
    server.stop(); // before the held connections close, so that their closing costs it nothing
    held.stop();
}

double Run::probe(HoldServerProcess& server, Result& result, std::function<int()> const& heldNow,
                  std::function<void()> const& sampled, std::atomic<bool> const* busy)
{
    result.acceptedMin = server.sample().descriptors - result.idle.descriptors;
    result.acceptedMax = result.acceptedMin;
    std::atomic<bool> probing{true};
    const auto probeStart = Clock::now();
    std::thread prober([this, &server, &result, &probing, probeStart, busy] {
        DeadlineHttpsClient client(tls(), otherAddress, server.port(), false);
        const std::string body = result.holdCase.probeBytes > 0
                                     ? std::string(static_cast<std::size_t>(result.holdCase.probeBytes), 'x')
                                     : std::string("{}");
        const auto end = probeStart + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(settings_.probeSeconds));
        for (auto next = probeStart; Clock::now() < end || (busy && *busy); next += probeInterval) {
            std::this_thread::sleep_until(next);
            result.answers.add(client.post(body, cap()));
            next = std::max(next, Clock::now() - probeInterval);
        }
        probing = false;
    });
    while (probing) {
        std::this_thread::sleep_for(milliseconds(200));
        const auto now = samplePeak(server, result);
        if (now.residentKiB > result.peakResidentProbing) {
            result.peakResidentProbing = now.residentKiB;
            result.acceptedAtPeak = now.descriptors - result.idle.descriptors;
        }
        result.heldMin = std::min(result.heldMin, heldNow());
        result.heldMax = std::max(result.heldMax, heldNow());
        result.acceptedMin = std::min(result.acceptedMin, now.descriptors - result.idle.descriptors);
        result.acceptedMax = std::max(result.acceptedMax, now.descriptors - result.idle.descriptors);
        if (sampled)
            sampled();
    }
    prober.join();
    return std::chrono::duration<double>(Clock::now() - probeStart).count();
}

void Run::line(HoldServerProcess& server, Result& result)
{
    Case const& holdCase = result.holdCase;
    std::vector<std::string> fillerSources, tricklerSources;
    for (int i = 0; i < fillerAddresses; ++i)
        fillerSources.push_back(addressAfter(fillerFirstAddress, i));
    for (int i = 0; i < holdCase.n; ++i)
        tricklerSources.push_back(addressAfter(tricklerFirstAddress, i % 200));
    const long long fillerBytes = largeBodiesBudget / fillers;
    HeldGroup filling(HoldKind::BodyStart, fillers, server.port(), tls(), holdCase.announced, fillerBytes,
                      fillerSources);
    filling.start();
    const double fillSeconds = settle(server, result, filling, fillers, std::chrono::seconds(60));
    const int filled = filling.held();
    // What went into the sockets last is read by the server meanwhile.
    std::this_thread::sleep_for(milliseconds(1000));
    result.filledResidentKiB = samplePeak(server, result).residentKiB;
    HeldGroup tricklers(holdCase.kind, holdCase.n, server.port(), tls(), holdCase.announced, holdCase.atOnce,
                        tricklerSources);
    tricklers.start();
    const double trickleSeconds = settle(server, result, tricklers, holdCase.n, std::chrono::seconds(30));
    const int trickling = tricklers.held();
    // Their starts taken by the server or waiting in its line, and a byte trickled.
    std::this_thread::sleep_for(milliseconds(1500));
    result.setupSeconds = fillSeconds + trickleSeconds;
    result.fillersMin = result.fillersMax = filling.held();
    result.tricklersMin = result.tricklersMax = tricklers.held();
    result.held = result.heldMin = result.heldMax = result.fillersMin + result.tricklersMin;
    const long long renewedBefore = filling.renewed() + tricklers.renewed();

    const double probed = probe(
        server, result, [&filling, &tricklers] { return filling.held() + tricklers.held(); },
        [&result, &filling, &tricklers] {
            result.fillersMin = std::min(result.fillersMin, filling.held());
            result.fillersMax = std::max(result.fillersMax, filling.held());
            result.tricklersMin = std::min(result.tricklersMin, tricklers.held());
            result.tricklersMax = std::max(result.tricklersMax, tricklers.held());
        });
    const long long renewed = filling.renewed() + tricklers.renewed();
    result.renewedPerSecond = double(renewed - renewedBefore) / probed;

    std::printf("   held: %d of %d bodies of %.0f MiB after %.1f s (server resident memory then %.1f MiB), %d of %d "
                "tricklers after %.1f s more; while probing %d..%d bodies and %d..%d tricklers held, %.1f renewed a "
                "second (%lld in all, %lld opens failed); accepted by the server while probing: %d..%d\n",
                filled, fillers, double(fillerBytes) / MiB, fillSeconds, result.filledResidentKiB / 1024.0, trickling,
                holdCase.n, trickleSeconds, result.fillersMin, result.fillersMax, result.tricklersMin,
                result.tricklersMax, result.renewedPerSecond, renewed,
                filling.failedOpens() + tricklers.failedOpens(), result.acceptedMin, result.acceptedMax);
    for (auto const* group : {&filling, &tricklers}) {
        const std::string endings = endingsText(*group);
        if (!endings.empty())
            std::printf("   the server ended %s: %s\n", group == &filling ? "bodies" : "tricklers", endings.c_str());
    }
    result.highWaterKiB = server.sample().peakResidentKiB;
    server.stop(); // before the held connections close, so that their closing costs it nothing
    filling.stop();
    tricklers.stop();
}

void Run::slowRead(HoldServerProcess& server, Result& result)
{
    const long long bytes = result.holdCase.n * MiB;
    std::atomic<bool> reading{true};
    std::thread reader([this, &server, &result, &reading, bytes] {
        DeadlineHttpsClient client(tls(), "127.0.0.1", server.port(), false);
        result.slowAnswer = client.fetchSlowly(std::string(bigPath) + "?bytes=" + std::to_string(bytes),
                                               slowReadRate, bytes, cap(), &result.fetched);
        reading = false;
    });
    result.held = result.heldMin = result.heldMax = 1;
    probe(server, result, [&reading] { return reading ? 1 : 0; }, {}, &reading);
    reader.join();
    result.highWaterKiB = server.sample().peakResidentKiB;
}

void Run::load(HoldServerProcess& server, Result& result)
{
    const int clients = result.holdCase.n;
    std::vector<Answers> answers(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    std::atomic<int> running{clients};
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([this, &server, &answers, &running, c] {
            DeadlineHttpsClient client(tls(), "127.0.0.1", server.port(), true);
            for (int i = 0; i < settings_.posts; ++i)
                answers[static_cast<std::size_t>(c)].add(client.post("{}", cap()));
            --running;
        });
    while (running > 0) {
        std::this_thread::sleep_for(milliseconds(100));
        const auto now = server.sample();
        result.peak.threads = std::max(result.peak.threads, now.threads);
        result.peak.residentKiB = std::max(result.peak.residentKiB, now.residentKiB);
    }
    for (auto& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto const& one : answers)
        result.answers.add(one);
    result.loadPerSecond = double(result.answers.seconds.size()) / seconds;
    result.held = clients;
}

void Run::bigBody(HoldServerProcess& server, Result& result)
{
    result.peakReset = server.resetPeak();
    const auto before = server.sample();
    result.peakBeforeKiB = result.peakReset ? before.residentKiB : before.peakResidentKiB;
    std::atomic<bool> sending{true};
    std::thread client([this, &server, &result, &sending] {
        DeadlineHttpsClient poster(tls(), "127.0.0.1", server.port(), false);
        result.bigAnswer = poster.postChunked(result.holdCase.n * 1000000LL, cap(), &result.bigSent);
        sending = false;
    });
    while (sending) {
        std::this_thread::sleep_for(milliseconds(100));
        result.peak.threads = std::max(result.peak.threads, server.sample().threads);
    }
    client.join();
    std::this_thread::sleep_for(milliseconds(300)); // what the server still does with the connection
    const auto after = server.sample();
    result.peak.threads = std::max(result.peak.threads, after.threads);
    result.peakAfterKiB = after.peakResidentKiB;
}

std::string bigAnswerText(Result const& result, int capSeconds)
{
    auto const& answer = result.bigAnswer;
    const std::string outcome = answer.status    ? "answered " + std::to_string(answer.status)
                                : answer.timedOut ? "no answer within " + std::to_string(capSeconds) + " s"
                                                  : answer.error;
    char text[160];
    std::snprintf(text, sizeof text, "%s after %.1f MB sent, in %.1f s", outcome.c_str(), result.bigSent / 1e6,
                  answer.seconds);
    return text;
}

// How the slow reader's answer came.
std::string slowReadText(Result const& result, int capSeconds)
{
    auto const& answer = result.slowAnswer;
    auto const& fetched = result.fetched;
    char text[320];
    if (fetched.whole()) {
        std::snprintf(text, sizeof text, "whole: %lld bytes, each as sent, in %.1f s (the rate alone: %.1f s)",
                      fetched.bodyBytes, answer.seconds,
                      double(result.holdCase.n * MiB) / double(slowReadRate));
        return text;
    }
    const std::string why = answer.timedOut ? "no more within " + std::to_string(capSeconds) + " s past the rate's time"
                            : !answer.error.empty() ? answer.error
                                                    : std::string("ended");
    const std::string status = answer.status ? "answered " + std::to_string(answer.status) : std::string("no answer");
    std::snprintf(text, sizeof text, "NOT whole: %s, %lld of %lld bytes%s, after %.1f s (%s)", status.c_str(),
                  fetched.bodyBytes, fetched.announced, fetched.intact ? "" : ", some not as sent", answer.seconds,
                  why.c_str());
    return text;
}

double peakGrowthMiB(Result const& result)
{
    return double(result.peakAfterKiB - result.peakBeforeKiB) / 1024.0;
}

void printCase(Result& result, int capSeconds)
{
    Case const& holdCase = result.holdCase;
    if (!result.error.empty()) {
        std::printf("   FAILED: %s\n", result.error.c_str());
        return;
    }
    if (holdCase.mode == Mode::BigBody) {
        std::printf("   %s; server threads %d > %d (peak)\n", bigAnswerText(result, capSeconds).c_str(),
                    result.idle.threads, result.peak.threads);
        std::printf("   server peak resident memory (VmHWM): %.1f MiB before (%s), %.1f MiB after: grew %.1f MiB\n",
                    result.peakBeforeKiB / 1024.0, result.peakReset ? "reset to its resident memory" : "not reset",
                    result.peakAfterKiB / 1024.0, peakGrowthMiB(result));
        return;
    }
    const bool load = holdCase.mode == Mode::Load;
    Answers& answers = result.answers;
    if (load)
        std::printf("   %d clients x %d posts: %zu answered 200 in all, %.0f requests a second; median %s, "
                    "99th percentile %s, slowest %s",
                    holdCase.n, answers.sent / std::max(1, holdCase.n), answers.seconds.size(), result.loadPerSecond,
                    milliText(answers.quantile(0.5)).c_str(), milliText(answers.quantile(0.99)).c_str(),
                    slowestText(answers, capSeconds).c_str());
    else
        std::printf("   other address: %zu of %d answered 200; median %s, slowest %s", answers.seconds.size(),
                    answers.sent, milliText(answers.quantile(0.5)).c_str(), slowestText(answers, capSeconds).c_str());
    if (answers.failed)
        std::printf("; %d failed (%s)", answers.failed, answers.firstFailure.c_str());
    std::printf("\n");
    std::printf("   server threads: idle %d, %s %d (peak)\n", result.idle.threads, load ? "under load" : "held",
                result.peak.threads);
    if (load) {
        std::printf("   server memory: idle %.1f MiB, under load %.1f MiB (peak)\n", result.idle.residentKiB / 1024.0,
                    result.peak.residentKiB / 1024.0);
        return;
    }
    if (holdCase.mode == Mode::SlowRead)
        std::printf("   server memory: idle %.1f MiB, while the answer was read %.1f MiB (peak while probing)\n",
                    result.idle.residentKiB / 1024.0, result.peakResidentProbing / 1024.0);
    else
        std::printf("   server memory: idle %.1f MiB, held %.1f MiB (peak while probing): %.1f KiB per held connection "
                    "(%.1f KiB for each of the %d the server had accepted then)\n",
                    result.idle.residentKiB / 1024.0, result.peakResidentProbing / 1024.0, result.perHeldKiB(),
                    result.perAcceptedKiB(), result.acceptedAtPeak);
    if (!holdCase.detailed)
        return;
    std::printf("   other address's statuses: %s; server peak resident memory (VmHWM): %.1f MiB\n",
                statusesText(answers).c_str(), result.highWaterKiB / 1024.0);
    if (holdCase.mode == Mode::SlowRead)
        std::printf("   slow reader (%lld KiB/s): %s\n", slowReadRate / KiB, slowReadText(result, capSeconds).c_str());
}

void printSummary(std::vector<Result>& results, int capSeconds)
{
    std::printf("\nsummary (other address: 127.0.0.2, a fresh TLS connection per request; load: kept connections; "
                "held: fewest..most while probing; threads: idle > peak; KiB/conn: server memory held less idle, over "
                "the connections it had accepted)\n");
    std::printf("%-17s %6s %11s %8s %11s %10s %-22s %10s %9s\n", "case", "N", "held", "renew/s", "answered", "median",
                "slowest", "threads", "KiB/conn");
    for (auto& result : results) {
        Case const& holdCase = result.holdCase;
        if (!result.error.empty()) {
            std::printf("%-17s %6d FAILED: %s\n", holdCase.name.c_str(), holdCase.n, result.error.c_str());
            continue;
        }
        const std::string threads = std::to_string(result.idle.threads) + " > " + std::to_string(result.peak.threads);
        if (holdCase.mode == Mode::BigBody) {
            std::printf("%-17s %6d %s; threads %s; server peak memory grew %.1f MiB\n", holdCase.name.c_str(),
                        holdCase.n, bigAnswerText(result, capSeconds).c_str(), threads.c_str(), peakGrowthMiB(result));
            continue;
        }
        const bool load = holdCase.mode == Mode::Load;
        Answers& answers = result.answers;
        const std::string answered = std::to_string(answers.seconds.size()) + "/" + std::to_string(answers.sent);
        char perConnection[32] = "-";
        if (!load && holdCase.mode != Mode::SlowRead)
            std::snprintf(perConnection, sizeof perConnection, "%.1f", result.perAcceptedKiB());
        char renewals[32] = "-";
        if (!load)
            std::snprintf(renewals, sizeof renewals, "%.1f", result.renewedPerSecond);
        const std::string heldText = load ? std::to_string(holdCase.n)
                                          : std::to_string(result.heldMin) + ".." + std::to_string(result.heldMax);
        std::printf("%-17s %6d %11s %8s %11s %10s %-22s %10s %9s\n", holdCase.name.c_str(), holdCase.n, heldText.c_str(),
                    renewals, answered.c_str(), milliText(answers.quantile(0.5)).c_str(),
                    slowestText(answers, capSeconds).c_str(), threads.c_str(), perConnection);
        if (load)
            std::printf("%-17s %6s %11s %8s %.0f requests a second\n", "", "", "", "", result.loadPerSecond);
        else if (const char* what = completedWhat(holdCase.kind))
            std::printf("%-17s %6s %11s %8s %.0f %s a second on the held connections\n", "", "", "", "",
                        result.completedPerSecond, what);
        if (holdCase.detailed)
            std::printf("%-17s %6s %11s %8s statuses %s; server peak memory (VmHWM) %.1f MiB\n", "", "", "", "",
                        statusesText(answers).c_str(), result.highWaterKiB / 1024.0);
        if (holdCase.mode == Mode::SlowRead)
            std::printf("%-17s %6s %11s %8s slow reader: %s\n", "", "", "", "",
                        slowReadText(result, capSeconds).c_str());
    }
}

void usage()
{
    std::printf("usage: bench_server_hold [--case NAME[,NAME...]]... [--n N] [--probe-s S] [--cap-s S] [--posts P]\n"
                "                         [--server-threads T]\ncases:");
    std::string last;
    for (auto const& holdCase : allCases())
        if (holdCase.name != last)
            std::printf(" %s", (last = holdCase.name).c_str());
    std::printf("\n");
}

bool parse(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--case" && hasValue) {
            std::string list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at)
                    settings.cases.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (arg == "--n" && hasValue) {
            settings.n = std::atoi(argv[++i]);
        } else if (arg == "--probe-s" && hasValue) {
            settings.probeSeconds = std::atof(argv[++i]);
        } else if (arg == "--cap-s" && hasValue) {
            settings.capSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--posts" && hasValue) {
            settings.posts = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--server-threads" && hasValue) {
            settings.serverThreads = std::max(0, std::atoi(argv[++i]));
        } else {
            return false;
        }
    }
    for (auto const& name : settings.cases) {
        const auto cases = allCases();
        if (std::none_of(cases.begin(), cases.end(), [&name](Case const& holdCase) { return holdCase.name == name; })) {
            std::fprintf(stderr, "bench_server_hold: no case \"%s\"\n", name.c_str());
            return false;
        }
    }
    return settings.n >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], HoldServerProcess::serveArgument) == 0)
        HoldServerProcess::serve(argc, argv);
    Settings settings;
    if (!parse(argc, argv, settings)) {
        usage();
        return 2;
    }
    // 10,000 held connections take 10,000 descriptors here and as many in the server.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<Case> chosen;
    for (auto const& holdCase : allCases()) {
        if (!settings.cases.empty() &&
            std::find(settings.cases.begin(), settings.cases.end(), holdCase.name) == settings.cases.end())
            continue;
        // One run per case when the size is given.
        if (settings.n > 0 && std::any_of(chosen.begin(), chosen.end(),
                                          [&holdCase](Case const& other) { return other.name == holdCase.name; }))
            continue;
        chosen.push_back(holdCase);
        if (settings.n > 0)
            chosen.back().n = settings.n;
    }

    std::printf("bench_server_hold: the host's HTTPS server in a child process per case (default options unless "
                "said); held connections from 127.0.0.1 (one thread; a handshake flood: four); the other address %s "
                "posts to a trivial route, a fresh TLS connection per request, every %lld ms for %.0f s, each answer awaited %d s at "
                "most; descriptors: %llu%s\n",
                otherAddress, static_cast<long long>(probeInterval.count()), settings.probeSeconds,
                settings.capSeconds, static_cast<unsigned long long>(files.rlim_cur),
                settings.serverThreads ? ("; server request threads: " + std::to_string(settings.serverThreads)).c_str()
                                       : "");
    Run run(settings);
    std::vector<Result> results;
    for (auto const& holdCase : chosen) {
        std::printf("\n== %s, N = %d: %s\n", holdCase.name.c_str(), holdCase.n, holdCase.what.c_str());
        std::fflush(stdout);
        results.push_back(run.run(holdCase));
        printCase(results.back(), settings.capSeconds);
        std::fflush(stdout);
    }
    printSummary(results, settings.capSeconds);
    return 0;
}
