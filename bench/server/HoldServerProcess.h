#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace benchserver {

// The host's HTTPS server in a child process of its own, so that what the benchmark's
// clients hold (sockets, TLS objects, threads) does not count in the server's figures:
// the child (this program again, started afresh so that nothing of the parent's memory
// counts in its own) runs a QCoreApplication with a HostServer on 127.0.0.1 (the test
// certificates, default options but the per-address cap, the trivial route and
// "GET /big?bytes=N", which answers N bytes) and reports its port through a pipe.
class HoldServerProcess
{
public:
    struct Sample {
        int threads = 0;
        long long residentKiB = 0;
        long long peakResidentKiB = 0; // the most resident since the start or resetPeak()
        int descriptors = 0; // open in the server (its sockets with the connections it accepted)
        bool ok = false;
    };

    HoldServerProcess() = default;
    ~HoldServerProcess();
    HoldServerProcess(HoldServerProcess const&) = delete;
    HoldServerProcess& operator=(HoldServerProcess const&) = delete;

    // The child's arguments start with this one; main() hands them to serve().
    static const char* const serveArgument;
    // The child's part: "--serve DIRECTORY CAP THREADS" (the pipe is descriptor 3). Never returns.
    [[noreturn]] static void serve(int argc, char** argv);

    // certificateDirectory: where the test certificates are, made there by the child
    // when they are not yet; threads: the server's request threads (0: its default).
    // False with a reason in *error when the server did not start.
    bool start(std::string const& certificateDirectory, int maxConnectionsPerPeer, int threads, std::string* error);
    // Kills the child and waits for it.
    void stop();

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The child's thread count, resident memory and open descriptors now (from /proc/<pid>).
    Sample sample() const;
    // Sets the child's peak resident memory to what it has now; false when the kernel refused.
    bool resetPeak() const;

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace benchserver
