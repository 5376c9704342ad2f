/*
 * Starts nginx as a child process on a free loopback port, using a configuration written into a
 * temporary directory. The server counts as running only once a TCP connection to that port
 * succeeds, and the destructor kills the process.
 */
#include "bench/backend/OrdinaryServer.h"

#include "tests/host/support/TestCertificates.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace vantor;

OrdinaryServer::OrdinaryServer()
{
    const QString nginx = QStringLiteral("/usr/sbin/nginx");
    // Without the binary or a usable directory, the constructor leaves running_ false and port_ 0.
    if (!QFileInfo::exists(nginx) || !directory_.isValid())
        return;
    // Port 0 lets the system choose. The probe closes again so that nginx can bind the same
    // number.
    QTcpServer probe; // a free port
    probe.listen(QHostAddress::LocalHost);
    port_ = probe.serverPort();
    probe.close();
    auto const& certs = testing::TestCertificates::shared();
    const QString d = directory_.path();
    QFile config(d + "/nginx.conf");
    config.open(QIODevice::WriteOnly);
    // daemon off and master_process off keep nginx in the foreground as the single process
    // QProcess started, so kill in the destructor stops it. Every path points into the directory.
    // arg(d) fills each %1, arg(port_) fills %2, and the three-string arg fills %3 to %5.
    config.write(QStringLiteral("daemon off; master_process off; worker_processes 1;\n"
                                "pid %1/nginx.pid; error_log %1/error.log;\n"
                                "events { worker_connections 64; }\n"
                                "http { access_log off; client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                                "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                                "  keepalive_timeout 60s; keepalive_requests 1000000;\n"
                                "  server { listen 127.0.0.1:%2 ssl;\n"
                                "    ssl_certificate %3; ssl_certificate_key %4;\n"
                                "    ssl_client_certificate %5; ssl_verify_client on;\n"
                                "    location / { default_type application/json; return 200 '{}'; } } }\n")
                     .arg(d)
                     .arg(port_)
                     .arg(certs.serverCertificate, certs.serverKey, certs.caCertificate)
                     .toUtf8());
    config.close();
    process_.start(nginx, {"-p", d, "-c", d + "/nginx.conf"});
    if (!process_.waitForStarted(5000))
        return;
    // Up once it takes connections (bounded).
    for (int i = 0; i < 100 && !running_; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        // A successful connection sets running_ and ends the loop. Each try waits up to 100 ms.
        running_ = socket.waitForConnected(100);
        // After a failed try this pauses 50 ms, or less if nginx exits, so the whole wait is
        // bounded at about 15 s.
        if (!running_)
            process_.waitForFinished(50);
    }
}

OrdinaryServer::~OrdinaryServer()
{
    // Runs whether or not nginx started; the wait for it to end is bounded at 5 s.
    process_.kill();
    process_.waitForFinished(5000);
}
