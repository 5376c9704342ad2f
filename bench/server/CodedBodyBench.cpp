// How the host program copes while one address floods it with compressed bodies.
//
// Each case starts the host program given by path (`--listen 127.0.0.1:0` with the test
// certificates, a fresh database, the plug-in given by path), so that the same benchmark
// measures one build of the program and another. N clients from 127.0.0.1 then post,
// each again as soon as it has its answer, a body of 16 MiB of zeros compressed to about
// 16 KiB (a zlib stream, which the HTTP library decodes for "gzip" and "deflate" alike)
// with that Content-Encoding and no token, to the remote call
// /api/SelvaranAPIService/saveConfig or to the worker-data route. Meanwhile another
// client, from 127.0.0.2, calls /api/SelvaranAPIService/getConfig without a token (a
// small call, answered 401) on a fresh TLS connection every 100 ms (or as soon as the
// one before was answered, when that took longer), each awaited 30 s at most. Printed per case: the flood's answers by status, the growth of the program's
// peak resident memory (VmHWM, reset to its resident memory before the flood) and its
// resident memory at the end, and the other address's answers (median, slowest, and by
// status).
//
//   bench_server_coded_bodies --host PATH --plugin PATH [--n N[,N...]] [--probe-s S]
//                             [--coding gzip|deflate[,...]]
//
// Defaults: N 32 and 128, 10 s per case, both codings.
#include "bench/server/HostProgramChild.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The host program with its server on loopback, on seeded data.
bool startHost(vantor::bench::HostProgramChild& host, QString const& program, QString const& plugin,
               std::string* error)
{
    auto const& certificates = vantor::testing::TestCertificates::shared();
    if (!host.start(program,
                    {"--seed", "--plugin", plugin, "--listen", "127.0.0.1:0", "--server-cert",
                     certificates.serverCertificate, "--server-key", certificates.serverKey},
                    error))
        return false;
    if (host.serverPort() <= 0) {
        *error = "the host program named no server address: " + host.output().toStdString();
        return false;
    }
    return true;
}

std::unique_ptr<httplib::SSLClient> clientFrom(int port, const char* source)
{
    std::unique_ptr<httplib::SSLClient> client(new httplib::SSLClient("127.0.0.1", port));
    client->enable_server_certificate_verification(false);
    client->set_connection_timeout(30, 0);
    client->set_read_timeout(30, 0);
    client->set_write_timeout(30, 0);
    const std::string address = source;
    client->set_socket_options([address](socket_t socket) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = 0;
        inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    });
    return client;
}

struct Tally {
    std::mutex mutex;
    std::map<int, long long> statuses; // 0: no answer
    std::vector<double> seconds;
    void add(int status, double elapsed)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++statuses[status];
        seconds.push_back(elapsed);
    }
    std::string statusText()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::ostringstream out;
        for (auto const& entry : statuses)
            out << (out.tellp() > 0 ? " " : "") << entry.second << "x" << entry.first;
        return out.str();
    }
};

struct Case {
    int connections;
    std::string coding;
    std::string path;
};

void runCase(Case const& c, QString const& program, QString const& plugin, std::string const& body, int probeSeconds)
{
    vantor::bench::HostProgramChild host;
    std::string error;
    if (!startHost(host, program, plugin, &error)) {
        std::printf("%-4d %-8s %-56s cannot start: %s\n", c.connections, c.coding.c_str(), c.path.c_str(),
                    error.c_str());
        return;
    }
    const int port = host.serverPort();
    const long long idle = host.statusKiB("VmRSS");
    host.resetPeak();
    const long long base = host.statusKiB("VmHWM");

    std::atomic<bool> stopping{false};
    Tally flood;
    std::vector<std::thread> threads;
    for (int i = 0; i < c.connections; ++i)
        threads.emplace_back([&] {
            auto client = clientFrom(port, "127.0.0.1");
            const httplib::Headers headers{{"Content-Encoding", c.coding}};
            while (!stopping.load()) {
                const auto start = Clock::now();
                auto result = client->Post(c.path.c_str(), headers, body, "application/json");
                flood.add(result ? result->status : 0,
                          std::chrono::duration<double>(Clock::now() - start).count());
            }
        });

    Tally probe;
    const auto end = Clock::now() + std::chrono::seconds(probeSeconds);
    for (auto next = Clock::now(); next < end; next = std::max(next + std::chrono::milliseconds(100), Clock::now())) {
        std::this_thread::sleep_until(next);
        auto client = clientFrom(port, "127.0.0.2");
        const auto start = Clock::now();
        auto result = client->Post("/api/SelvaranAPIService/getConfig", "{}", "application/json");
        probe.add(result ? result->status : 0, std::chrono::duration<double>(Clock::now() - start).count());
    }
    const long long peak = host.statusKiB("VmHWM");
    const long long resident = host.statusKiB("VmRSS");
    stopping = true;
    for (auto& thread : threads)
        thread.join();
    host.stop();

    std::vector<double> seconds = probe.seconds;
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
    const double slowest = seconds.empty() ? 0 : seconds.back();
    std::printf("%-4d %-8s %-56s idle %6.1f MiB  peak +%7.1f MiB  end %7.1f MiB  flood %-22s other: median %7.1f ms, "
                "slowest %7.1f ms (%s)\n",
                c.connections, c.coding.c_str(), c.path.c_str(), idle / 1024.0, (peak - base) / 1024.0,
                resident / 1024.0, flood.statusText().c_str(), median * 1000, slowest * 1000,
                probe.statusText().c_str());
    std::fflush(stdout);
}

std::vector<std::string> split(std::string const& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    QString program, plugin;
    std::vector<int> counts{32, 128};
    std::vector<std::string> codings{"gzip", "deflate"};
    int probeSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--host")
            program = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--plugin")
            plugin = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--n") {
            counts.clear();
            for (auto const& part : split(argv[i + 1]))
                counts.push_back(std::atoi(part.c_str()));
        } else if (option == "--probe-s")
            probeSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--coding")
            codings = split(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (program.isEmpty() || plugin.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s --host PATH --plugin PATH [--n N[,N...]] [--probe-s S] [--coding gzip|deflate[,...]]\n",
                     argv[0]);
        return 2;
    }
    // 16 MiB of zeros as a zlib stream (qCompress's four bytes of length dropped).
    const QByteArray zlib = qCompress(QByteArray(16 * 1024 * 1024, '\0'), 9).mid(4);
    const std::string body(zlib.constData(), static_cast<std::size_t>(zlib.size()));
    std::printf("host program %s; each body %zu bytes, 16 MiB decoded; %d s per case\n",
                program.toLocal8Bit().constData(), body.size(), probeSeconds);
    for (const char* path : {"/api/SelvaranAPIService/saveConfig", "/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy"})
        for (int count : counts)
            for (auto const& coding : codings)
                runCase({count, coding, path}, program, plugin, body, probeSeconds);
    return 0;
}
