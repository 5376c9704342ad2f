// A log-in flood against the host program. From one address (the default): 32
// connections from 127.0.0.1 post an administrator's log-in with a wrong password as fast
// as they are answered, while 127.0.0.2 logs the administrator in with the right password
// every two seconds. Prints the password checks a second (answers 401), the refusals a
// second (answers 429), the host's CPU and the right log-ins' times (and one's without the
// flood, for the machine's own speed).
//
// From many addresses (--addresses N --per-address M): N addresses (127.0.1.1 on, 250 a
// third byte) with M connections each post wrong passwords as fast as they are answered,
// whatever the answer. Any flood of cheap requests on that many connections that asks
// again at once, or all together, grows the server's request threads to their maximum;
// with --flood-retry-after the connections start one after another over the first two
// seconds and one refused 429 or 503 waits its Retry-After (a second, plus up to a second
// more that differs between connections) before it asks again, so that the host's threads
// show what waiting log-ins hold. Meanwhile 127.0.0.2 asks GET /nothing every 200 ms,
// each on a new connection, and every second a new address (127.0.0.10 on) logs in with
// the right password, asking again a second after a refusal (Retry-After). Prints the
// password checks a second, the refusals a second (429, 503), the host's CPU and threads
// (the most while flooded, from /proc/PID/status), the GET's times and the right log-ins'
// times until they succeed.
//
// From a new address each time (--fresh-addresses): 16 connections post wrong passwords
// as fast as they are answered, each log-in on a connection of its own from a never-used
// address (127.1.0.1 on: the second, third and fourth bytes count up), for 25 s unless
// --seconds says otherwise. Meanwhile N right clients (--right-clients, 1 unless said
// otherwise: users behind one address) log the administrator in from 127.0.0.2 with the
// right password, each on a connection of its own, started 0.4 s apart, again and again:
// after a refusal (429, 503) a client waits the answer's Retry-After and asks again,
// until it is in; two seconds after it is in, it starts over. Prints the addresses used,
// the password checks a second, the refusals a second (429, 503), the host's CPU and
// threads, and for each client and each of its log-ins how long from its first try until
// it got in and how many tries that took. The right clients keep their connections. With
// --other-client-at-once, another client of 127.0.0.2 meanwhile logs the administrator in
// again and again, each log-in on a new connection that it closes itself after the answer
// (as a client that opens a connection for each request does), asking again at once after
// any answer; it also prints that client's tries, log-ins and refusals.
//
//   bench_login_flood PATH_OF_selvaran_host [--seconds N] [--plugin FILE]
//                     [--addresses N --per-address M [--flood-retry-after]
//                      | --fresh-addresses [--right-clients N] [--other-client-at-once]]
//
// The host program runs in a temporary folder, serving plain HTTP on loopback.
#include "bench/server/HostProgramChild.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int floodConnections = 32;
const char* const adminName = "admin";
const char* const adminPassword = "flood-bench-Pw-7c31";

// A blocking HTTP/1.1 connection to 127.0.0.1:port from a given loopback address.
class Connection
{
public:
    Connection(const char* from, int port) : from_(from), port_(port) {}
    ~Connection() { close(); }

    // Posts the body to /session/login and reads the answer; its status (0: the
    // connection failed). lastOne: asks the server to close the connection after it.
    int postLogin(std::string const& body, bool lastOne = false)
    {
        return exchange("POST /session/login HTTP/1.1\r\nHost: localhost\r\n"
                        "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + (lastOne ? "\r\nConnection: close" : "") + "\r\n\r\n" +
                        body);
    }

    // The last answer's Retry-After in seconds (0: none).
    int retryAfter() const { return retryAfter_; }

    // Sends the request and reads the answer; its status (0: the connection failed).
    int exchange(std::string const& request)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (socket_ < 0 && !open())
                return 0;
            if (!sendAll(request)) {
                close();
                continue;
            }
            const int status = readAnswer();
            if (status == 0) {
                close();
                continue;
            }
            return status;
        }
        return 0;
    }

private:
    bool open()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket_ < 0)
            return false;
        timeval timeout{30, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        int one = 1;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The port is chosen on connect, per destination: many source addresses do not
        // run out of ports.
        ::setsockopt(socket_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from_, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port_));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            close();
            return false;
        }
        buffer_.clear();
        return true;
    }

    void close()
    {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

    bool sendAll(std::string const& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool fill()
    {
        char chunk[4096];
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int readAnswer()
    {
        std::size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return 0;
        std::string head = buffer_.substr(0, headEnd + 4);
        buffer_.erase(0, headEnd + 4);
        const int status = std::atoi(head.c_str() + head.find(' ') + 1);
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        std::size_t length = 0;
        const std::size_t at = head.find("\r\ncontent-length:");
        if (at != std::string::npos)
            length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        const std::size_t retryAt = head.find("\r\nretry-after:");
        retryAfter_ = retryAt == std::string::npos ? 0 : std::atoi(head.c_str() + retryAt + 14);
        while (buffer_.size() < length)
            if (!fill())
                return 0;
        buffer_.erase(0, length);
        if (head.find("\r\nconnection: close") != std::string::npos)
            close();
        return status;
    }

    const char* from_;
    int port_;
    int socket_ = -1;
    std::string buffer_;
    int retryAfter_ = 0;
};

std::string loginBody(std::string const& password)
{
    return std::string(R"({"userName": ")") + adminName + R"(", "password": ")" + password + R"("})";
}

// The process's user and system CPU time, in seconds.
double cpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The threads of the process now (0 when unknown).
int threadCount(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 8, "Threads:") == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// "median x s, slowest y s" of the times (sorted in place).
std::string medianAndSlowest(std::vector<double>& times)
{
    if (times.empty())
        return "none";
    std::sort(times.begin(), times.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.3f s, slowest %.3f s", times[times.size() / 2], times.back());
    return text;
}

// The flood's answers by status, counted within the measured window.
struct FloodAnswers {
    std::atomic<long> checked{0}, throttled{0}, lineFull{0}, other{0};

    void count(int status)
    {
        if (status == 401)
            ++checked;
        else if (status == 429)
            ++throttled;
        else if (status == 503)
            ++lineFull;
        else
            ++other;
    }
    void print(double window) const
    {
        std::printf("  password checks (answers 401) per second: %.1f\n", checked / window);
        std::printf("  refusals without a check per second: %.1f (429, the address slowed), %.1f (503, the line "
                    "full)\n",
                    throttled / window, lineFull / window);
        std::printf("  other answers: %ld\n", other.load());
    }
};

// The host while flooded: from the window's start to its end, its threads (at the start
// and the most, looked at every 50 ms) and the CPU it used.
struct HostWindow {
    int threadsAtStart = 0;
    int mostThreads = 0;
    double cpuUsed = 0;
    double seconds = 0;

    static HostWindow watch(qint64 pid, Clock::time_point windowStart, Clock::time_point end)
    {
        HostWindow watched;
        std::this_thread::sleep_until(windowStart);
        watched.threadsAtStart = threadCount(pid);
        const double cpuAtStart = cpuSeconds(pid);
        while (Clock::now() < end) {
            watched.mostThreads = std::max(watched.mostThreads, threadCount(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        watched.cpuUsed = cpuSeconds(pid) - cpuAtStart;
        watched.seconds = secondsBetween(windowStart, end);
        return watched;
    }
    void printCpu() const
    {
        std::printf("  host CPU: %.0f %% of one core (%u cores)\n", 100.0 * cpuUsed / seconds,
                    std::thread::hardware_concurrency());
    }
};

// The flood of wrong passwords from many addresses (see the top of this file).
int floodFromManyAddresses(vantor::bench::HostProgramChild& host, QString const& program, int port, int seconds,
                           int addresses, int perAddress, bool floodRetriesAfter)
{
    const int threadsAtRest = threadCount(host.pid());
    const auto start = Clock::now();
    const auto windowStart = start + std::chrono::seconds(2);
    const auto end = start + std::chrono::seconds(seconds);
    FloodAnswers answers;
    std::vector<std::string> sources;
    for (int i = 0; i < addresses; ++i)
        sources.push_back("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250));
    std::vector<std::thread> flood;
    for (int i = 0; i < addresses * perAddress; ++i)
        flood.emplace_back([&, i] {
            Connection connection(sources[static_cast<std::size_t>(i / perAddress)].c_str(), port);
            const std::string body = loginBody("wrong-password");
            std::minstd_rand random(static_cast<unsigned>(i) + 1);
            if (floodRetriesAfter)
                std::this_thread::sleep_until(start + std::chrono::milliseconds(2000LL * i / (addresses * perAddress)));
            while (Clock::now() < end) {
                const int status = connection.postLogin(body);
                if (floodRetriesAfter && (status == 429 || status == 503))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + random() % 1000));
                if (Clock::now() < windowStart || Clock::now() > end)
                    continue;
                answers.count(status);
            }
        });
    // Another address's GET every 200 ms, each on a new connection.
    std::vector<double> getSeconds;
    int getsAnswered = 0;
    std::thread gets([&] {
        for (auto next = windowStart; next < end; next += std::chrono::milliseconds(200)) {
            std::this_thread::sleep_until(next);
            Connection connection("127.0.0.2", port);
            const auto began = Clock::now();
            const int status = connection.exchange("GET /nothing HTTP/1.1\r\nHost: localhost\r\n\r\n");
            getSeconds.push_back(secondsBetween(began, Clock::now()));
            getsAnswered += status == 404;
        }
    });
    // The right log-in from a new address every second, each on a thread of its own, asking
    // again a second after a refusal until it succeeds (or ten seconds after the flood).
    struct RightLogin {
        double seconds = 0;
        int firstStatus = 0;
        int status = 0;
        bool whileFlooded = false;
    };
    std::vector<RightLogin> rightLogins;
    for (auto next = windowStart; next + std::chrono::milliseconds(500) < end && rightLogins.size() < 240;
         next += std::chrono::seconds(1))
        rightLogins.emplace_back();
    std::vector<std::thread> rightLoginThreads;
    for (std::size_t i = 0; i < rightLogins.size(); ++i)
        rightLoginThreads.emplace_back([&, i] {
            RightLogin& login = rightLogins[i];
            std::this_thread::sleep_until(windowStart + std::chrono::seconds(i));
            const std::string from = "127.0.0." + std::to_string(10 + i);
            Connection connection(from.c_str(), port);
            const auto began = Clock::now();
            login.status = login.firstStatus = connection.postLogin(loginBody(adminPassword));
            while ((login.status == 503 || login.status == 429) && Clock::now() < end + std::chrono::seconds(10)) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                login.status = connection.postLogin(loginBody(adminPassword));
            }
            login.seconds = secondsBetween(began, Clock::now());
            login.whileFlooded = Clock::now() < end;
        });
    const HostWindow watched = HostWindow::watch(host.pid(), windowStart, end);
    const double window = watched.seconds;
    gets.join();
    for (auto& thread : rightLoginThreads)
        thread.join();
    for (auto& thread : flood)
        thread.join();
    host.stop();

    std::printf("bench_login_flood: %s, %d addresses x %d connections posting wrong passwords%s, %.0f s measured\n",
                program.toLocal8Bit().constData(), addresses, perAddress,
                floodRetriesAfter ? " (a second after a refusal)" : " (at once after any answer)", window);
    answers.print(window);
    watched.printCpu();
    std::printf("  host threads: %d before the flood, %d at the window's start, at most %d while flooded\n",
                threadsAtRest, watched.threadsAtStart, watched.mostThreads);
    std::printf("  GET /nothing from 127.0.0.2: %d of %zu answered 404, %s\n", getsAnswered, getSeconds.size(),
                medianAndSlowest(getSeconds).c_str());
    std::vector<double> loginSeconds;
    int loginsOk = 0, firstTriesOk = 0, whileFlooded = 0;
    for (auto const& login : rightLogins) {
        loginSeconds.push_back(login.seconds);
        loginsOk += login.status == 200;
        firstTriesOk += login.firstStatus == 200;
        whileFlooded += login.status == 200 && login.whileFlooded;
    }
    std::printf("  right log-in from a new address: %d of %zu logged in (%d at the first try, %d before the flood "
                "ended), %s\n",
                loginsOk, loginSeconds.size(), firstTriesOk, whileFlooded, medianAndSlowest(loginSeconds).c_str());
    return 0;
}

// The flood of wrong passwords, each from a new address (see the top of this file).
int floodFromFreshAddresses(vantor::bench::HostProgramChild& host, QString const& program, int port, int seconds,
                            int rightClients, bool otherClientAtOnce)
{
    const int connections = 16;
    const auto start = Clock::now();
    const auto windowStart = start + std::chrono::seconds(2);
    const auto end = start + std::chrono::seconds(seconds);
    std::atomic<long> used{0};
    FloodAnswers answers;
    std::vector<std::thread> flood;
    for (int i = 0; i < connections; ++i)
        flood.emplace_back([&] {
            const std::string body = loginBody("wrong-password");
            while (Clock::now() < end) {
                // 127.1.0.1 on, the fourth byte 1 to 254.
                const long n = used++;
                const std::string from = "127." + std::to_string(1 + n / (256 * 254) % 255) + "." +
                                         std::to_string(n / 254 % 256) + "." + std::to_string(1 + n % 254);
                Connection connection(from.c_str(), port);
                const int status = connection.postLogin(body, true);
                if (Clock::now() < windowStart || Clock::now() > end)
                    continue;
                answers.count(status);
            }
        });
    // The right log-ins from 127.0.0.2: each right client one after the other, on a
    // connection of its own, the clients started 0.4 s apart.
    struct RightLogin {
        double seconds = 0;
        int tries = 0;
        int status = 0;
    };
    std::vector<std::vector<RightLogin>> rightLogins(static_cast<std::size_t>(rightClients));
    std::vector<std::thread> rightLoginThreads;
    for (int client = 0; client < rightClients; ++client)
        rightLoginThreads.emplace_back([&, client] {
            auto& logins = rightLogins[static_cast<std::size_t>(client)];
            Connection connection("127.0.0.2", port);
            for (auto next = windowStart + std::chrono::milliseconds(400 * client); next + std::chrono::seconds(1) < end;) {
                std::this_thread::sleep_until(next);
                RightLogin login;
                const auto began = Clock::now();
                for (;;) {
                    login.status = connection.postLogin(loginBody(adminPassword));
                    ++login.tries;
                    if ((login.status != 503 && login.status != 429) || Clock::now() > end + std::chrono::seconds(10))
                        break;
                    std::this_thread::sleep_for(std::chrono::seconds(std::max(1, connection.retryAfter())));
                }
                login.seconds = secondsBetween(began, Clock::now());
                logins.push_back(login);
                next = Clock::now() + std::chrono::seconds(2);
            }
        });
    // Another client of 127.0.0.2: log-ins on new connections, one after the other at once,
    // each connection closed by the client after its answer (it asks for no close).
    std::atomic<long> otherTries{0}, otherIn{0}, otherRefused{0};
    std::thread otherClient;
    if (otherClientAtOnce)
        otherClient = std::thread([&] {
            std::this_thread::sleep_until(windowStart);
            while (Clock::now() < end) {
                Connection connection("127.0.0.2", port);
                const int status = connection.postLogin(loginBody(adminPassword));
                ++otherTries;
                otherIn += status == 200;
                otherRefused += status == 503 || status == 429;
            }
        });
    const HostWindow watched = HostWindow::watch(host.pid(), windowStart, end);
    const double window = watched.seconds;
    for (auto& thread : rightLoginThreads)
        thread.join();
    if (otherClient.joinable())
        otherClient.join();
    for (auto& thread : flood)
        thread.join();
    host.stop();

    std::printf("bench_login_flood: %s, %d connections posting wrong passwords, each log-in from a new address "
                "(%ld addresses), %.0f s measured\n",
                program.toLocal8Bit().constData(), connections, used.load(), window);
    answers.print(window);
    watched.printCpu();
    std::printf("  host threads: at most %d while flooded\n", watched.mostThreads);
    if (otherClientAtOnce)
        std::printf("  another client of 127.0.0.2, asking again at once, each log-in on a new connection: %ld "
                    "tries, %ld logged in, %ld refused (429, 503)\n",
                    otherTries.load(), otherIn.load(), otherRefused.load());
    std::vector<double> allSeconds;
    for (int client = 0; client < rightClients; ++client) {
        std::vector<double> loginSeconds;
        std::vector<double> tries;
        std::string each;
        int loginsOk = 0;
        for (auto const& login : rightLogins[static_cast<std::size_t>(client)]) {
            loginSeconds.push_back(login.seconds);
            allSeconds.push_back(login.seconds);
            tries.push_back(login.tries);
            loginsOk += login.status == 200;
            char text[48];
            std::snprintf(text, sizeof text, "%s%.3f s/%d", each.empty() ? "" : ", ", login.seconds, login.tries);
            each += text;
        }
        std::sort(tries.begin(), tries.end());
        std::printf("  right client %d of %d from 127.0.0.2, waiting its Retry-After after a refusal: %d of %zu "
                    "logged in, from the first try %s; tries: median %.0f, most %.0f\n",
                    client + 1, rightClients, loginsOk, loginSeconds.size(), medianAndSlowest(loginSeconds).c_str(),
                    tries.empty() ? 0.0 : tries[tries.size() / 2], tries.empty() ? 0.0 : tries.back());
        std::printf("    each (time from the first try/tries): %s\n", each.c_str());
    }
    if (rightClients > 1)
        std::printf("  all right clients: %s\n", medianAndSlowest(allSeconds).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    const char* const usage =
        "usage: bench_login_flood PATH_OF_selvaran_host [--seconds N] [--plugin FILE]\n"
        "                         [--addresses N --per-address M [--flood-retry-after]\n"
        "                          | --fresh-addresses [--right-clients N] [--other-client-at-once]]\n"
        "  --fresh-addresses: each wrong password from a never-used address; N users of 127.0.0.2 (--right-clients,\n"
        "    1 unless said otherwise) log in, each on a connection it keeps, waiting its Retry-After after a refusal\n"
        "  --other-client-at-once: meanwhile another client of 127.0.0.2 logs in again and again, each log-in on a\n"
        "    new connection that it closes after the answer, asking again at once\n";
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::cout << usage;
        return 0;
    }
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1Char('-'))) {
        std::cerr << usage;
        return 2;
    }
    const QString program = arguments.takeFirst();
    const bool freshAddresses = arguments.removeAll(QStringLiteral("--fresh-addresses")) > 0;
    int seconds = freshAddresses ? 25 : 12;
    int addresses = 0, perAddress = 2, rightClients = 1;
    QString plugin;
    const bool floodRetriesAfter = arguments.removeAll(QStringLiteral("--flood-retry-after")) > 0;
    const bool otherClientAtOnce = arguments.removeAll(QStringLiteral("--other-client-at-once")) > 0;
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--seconds"))
            seconds = std::max(4, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--plugin"))
            plugin = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--addresses"))
            addresses = std::min(250 * 250, std::max(0, arguments[i + 1].toInt()));
        else if (arguments[i] == QLatin1String("--per-address"))
            perAddress = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--right-clients"))
            rightClients = std::min(64, std::max(1, arguments[i + 1].toInt()));
    }

    QStringList hostArguments = {"--listen", "127.0.0.1:0", "--plain-http"};
    if (!plugin.isEmpty())
        hostArguments << "--plugin" << plugin;
    vantor::bench::HostProgramChild host;
    std::string error;
    if (!host.start(program, hostArguments, &error) ||
        !host.addAdministrator(QString::fromLatin1(adminName), QString::fromLatin1(adminPassword), &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    const int port = host.serverPort();
    if (port <= 0) {
        std::cerr << "the host program named no server address: " << host.output().toStdString() << "\n";
        return 1;
    }
    if (freshAddresses)
        return floodFromFreshAddresses(host, program, port, seconds, rightClients, otherClientAtOnce);
    if (addresses > 0)
        return floodFromManyAddresses(host, program, port, seconds, addresses, perAddress, floodRetriesAfter);
    // The right log-in's time without a flood (the best of three).
    double quietSeconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        Connection check("127.0.0.2", port);
        const auto began = Clock::now();
        const int status = check.postLogin(loginBody(adminPassword));
        quietSeconds = std::min(quietSeconds, std::chrono::duration<double>(Clock::now() - began).count());
        if (status != 200) {
            std::cerr << "the right log-in before the flood answered " << status << "\n";
            return 1;
        }
    }

    // The flood; answers are counted from the warm-up's end on.
    const auto start = Clock::now();
    const auto windowStart = start + std::chrono::seconds(2);
    const auto end = start + std::chrono::seconds(seconds);
    std::atomic<long> refusedChecked{0}, throttled{0}, other{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < floodConnections; ++i)
        flood.emplace_back([&] {
            Connection connection("127.0.0.1", port);
            const std::string body = loginBody("wrong-password");
            while (Clock::now() < end) {
                const int status = connection.postLogin(body);
                if (Clock::now() < windowStart || Clock::now() > end)
                    continue;
                if (status == 401)
                    ++refusedChecked;
                else if (status == 429)
                    ++throttled;
                else
                    ++other;
            }
        });
    // The right log-ins from another address, every two seconds after the warm-up.
    std::vector<double> loginSeconds;
    std::vector<int> loginStatuses;
    std::thread rightLogins([&] {
        for (auto next = windowStart; next + std::chrono::milliseconds(500) < end; next += std::chrono::seconds(2)) {
            std::this_thread::sleep_until(next);
            Connection connection("127.0.0.2", port);
            const auto began = Clock::now();
            const int status = connection.postLogin(loginBody(adminPassword));
            loginSeconds.push_back(std::chrono::duration<double>(Clock::now() - began).count());
            loginStatuses.push_back(status);
        }
    });
    std::this_thread::sleep_until(windowStart);
    const double cpuAtStart = cpuSeconds(host.pid());
    std::this_thread::sleep_until(end);
    const double cpuAtEnd = cpuSeconds(host.pid());
    const double window = std::chrono::duration<double>(end - windowStart).count();
    rightLogins.join();
    for (auto& thread : flood)
        thread.join();

    host.stop();

    int rightOk = 0;
    for (int status : loginStatuses)
        rightOk += status == 200;
    std::vector<double> sorted = loginSeconds;
    std::sort(sorted.begin(), sorted.end());
    std::printf("bench_login_flood: %s, %d connections from 127.0.0.1 posting wrong passwords, %.0f s measured\n",
                program.toLocal8Bit().constData(), floodConnections, window);
    std::printf("  password checks (answers 401) per second: %.1f\n", refusedChecked / window);
    std::printf("  refusals without a check (answers 429) per second: %.1f\n", throttled / window);
    std::printf("  other answers: %ld\n", other.load());
    std::printf("  host CPU: %.0f %% of one core (%u cores)\n", 100.0 * (cpuAtEnd - cpuAtStart) / window,
                std::thread::hardware_concurrency());
    std::printf("  right log-in from 127.0.0.2 without the flood: %.3f s\n", quietSeconds);
    if (!sorted.empty())
        std::printf("  right log-in from 127.0.0.2: %d of %zu answered 200, median %.3f s, max %.3f s\n", rightOk,
                    sorted.size(), sorted[sorted.size() / 2], sorted.back());
    return 0;
}
