/*
 * Runs the HTTPS server in a separate child process. start forks, and the child execs this same
 * program through /proc/self/exe with the serve argument, the certificate folder, the per-peer cap
 * and the thread count, with its end of a pipe as descriptor 3. serve starts a HostServer with the
 * trivial and big routes, writes one line ("port N" or "error REASON") to descriptor 3, then runs
 * the Qt event loop until killed. start reads that line to learn the port. sample and resetPeak
 * read and write the child's /proc entries by pid_. stop kills and reaps the child.
 */
#include "bench/server/HoldServerProcess.h"

#include "bench/server/HoldProtocol.h"
#include "host/net/server/HostServer.h"
#include "host/net/server/PluginDispatchHandler.h"
#include "serialization/Envelope.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace benchserver {

namespace {

// Answers 200 with the code-0 envelope to every request to the trivial path.
class TrivialRoute : public vantor::common::PluginDispatchHandler
{
public:
    bool canRouteRequest(vantor::common::PluginHttpRequest& request) override
    {
        return request.path == trivialPath;
    }
    void service(vantor::common::PluginHttpRequest&, vantor::common::PluginHttpResponse& response) override
    {
        response.status = 200;
        response.body = vexo::serialization::serializeToEnvelope(0, QString()).toUtf8();
    }
};

// Answers "GET /big?bytes=N" with N bytes of bigByte() (at most 64 MiB; 400 for a
// count it cannot read).
class BigRoute : public vantor::common::PluginDispatchHandler
{
public:
    bool canRouteRequest(vantor::common::PluginHttpRequest& request) override
    {
        return request.path == bigPath && request.verb == "GET";
    }
    void service(vantor::common::PluginHttpRequest& request, vantor::common::PluginHttpResponse& response) override
    {
        constexpr long long most = 64LL * 1024 * 1024;
        bool read = false;
        // "bytes=1000" gives 1000; a query without "bytes=", or with an unreadable count, leaves
        // read false and ends in 400.
        const long long bytes =
            request.query.startsWith("bytes=") ? request.query.mid(6).toLongLong(&read) : 0;
        // The 64 MiB bound also keeps the count within the int that resize and the indexing take.
        if (!read || bytes < 0 || bytes > most) {
            response.status = 400;
            response.body = "bytes=N wanted, N at most 64 MiB";
            return;
        }
        response.status = 200;
        response.body.resize(static_cast<int>(bytes));
        for (long long i = 0; i < bytes; ++i)
            response.body[static_cast<int>(i)] = bigByte(i);
    }
};

// The descriptor is closed after the single line. The parent reads up to the newline, or to end of
// file if the child ends without writing.
void report(int channel, std::string const& line)
{
    const std::string text = line + "\n";
    (void)!::write(channel, text.data(), text.size());
    ::close(channel);
}

} // namespace

const char* const HoldServerProcess::serveArgument = "--serve";

void HoldServerProcess::serve(int argc, char** argv)
{
    const int channel = 3;
    if (argc < 5) {
        report(channel, "error the server process needs a folder, a cap and a number of threads");
        ::_exit(1);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        ::_exit(1); // the parent ended before the line above
    // Raises the soft limit on open descriptors to the hard one, since each accepted connection
    // holds one.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Qt sees only the program's name, not the serve arguments; appArgc lives as long as app,
    // which keeps a reference to it.
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    const QString directory = QString::fromLocal8Bit(argv[2]);
    try {
        if (!QFileInfo::exists(directory + QStringLiteral("/server.crt")))
            vantor::testing::TestCertificates::make(directory);
    } catch (std::exception const& failure) {
        report(channel, std::string("error ") + failure.what());
        ::_exit(1);
    }
    vantor::server::HostServer::Options options;
    options.certificatePath = directory + QStringLiteral("/server.crt");
    options.keyPath = directory + QStringLiteral("/server.key");
    options.maxConnectionsPerPeer = std::atoi(argv[3]);
    if (std::atoi(argv[4]) > 0)
        options.threads = std::atoi(argv[4]);
    vantor::server::HostServer server(options);
    server.addPluginDispatchHandler(std::make_shared<TrivialRoute>());
    server.addPluginDispatchHandler(std::make_shared<BigRoute>());
    QString reason;
    if (!server.start(&reason)) {
        report(channel, "error " + reason.toStdString());
        ::_exit(1);
    }
    report(channel, "port " + std::to_string(server.port()));
    app.exec();
    ::_exit(0);
}

HoldServerProcess::~HoldServerProcess()
{
    stop();
}

bool HoldServerProcess::start(std::string const& certificateDirectory, int maxConnectionsPerPeer, int threads,
                              std::string* error)
{
    int channel[2];
    // O_CLOEXEC keeps both ends out of the exec'd program; the child clears the flag on descriptor
    // 3 alone.
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Flushing before the fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (pid_ == 0) {
        // The pipe becomes descriptor 3 of the new program.
        if ((channel[1] != 3 && ::dup2(channel[1], 3) < 0) || ::fcntl(3, F_SETFD, 0) != 0)
            ::_exit(127);
        // execv takes pointers into these strings and certificateDirectory, which stay alive until
        // the call.
        const std::string cap = std::to_string(maxConnectionsPerPeer);
        const std::string threadCount = std::to_string(threads);
        char* const argv[] = {const_cast<char*>("bench_server_hold"), const_cast<char*>(serveArgument),
                              const_cast<char*>(certificateDirectory.c_str()), const_cast<char*>(cap.c_str()),
                              const_cast<char*>(threadCount.c_str()), nullptr};
        ::execv("/proc/self/exe", argv);
        ::_exit(127);
    }
    ::close(channel[1]);
    // The parent has already closed its copy of the write end, so the read below ends when the
    // child closes descriptor 3 or exits.
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the newline; a child that ends without a word leaves line
    // empty.
    while (::read(channel[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(channel[0]);
    if (line.compare(0, 5, "port ") == 0) {
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
        return true;
    }
    *error = line.empty() ? std::string("the server process ended without a word") : line.substr(6);
    stop();
    return false;
}

void HoldServerProcess::stop()
{
    // pid_ is -1 before start and after stop, so a second stop, or the destructor after one, does
    // nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    port_ = 0;
}

HoldServerProcess::Sample HoldServerProcess::sample() const
{
    Sample sample;
    if (pid_ <= 0)
        return sample;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    bool threads = false, resident = false;
    // Reads each field name as a word and skips the rest of its line, units included; "VmRSS:
    // 12345 kB" gives 12345.
    while (status >> key) {
        if (key == "Threads:")
            threads = static_cast<bool>(status >> sample.threads);
        else if (key == "VmRSS:")
            resident = static_cast<bool>(status >> sample.residentKiB);
        else if (key == "VmHWM:")
            status >> sample.peakResidentKiB;
        status.ignore(1 << 20, '\n');
    }
    // Every entry of /proc/PID/fd except "." and ".." is one open descriptor.
    if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str())) {
        while (dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                ++sample.descriptors;
        ::closedir(folder);
    }
    sample.ok = threads && resident;
    return sample;
}

bool HoldServerProcess::resetPeak() const
{
    if (pid_ <= 0)
        return false;
    std::ofstream refs("/proc/" + std::to_string(pid_) + "/clear_refs");
    // Writing 5 to clear_refs makes the kernel reset the peak resident figure (VmHWM) to the
    // current one; the stream's state after the flush tells whether the write went through.
    refs << "5\n";
    refs.flush();
    return static_cast<bool>(refs);
}

} // namespace benchserver
