#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An ordinary HTTPS server on loopback: Debian's nginx (package nginx-light), started
// here with the test certificates, demanding the client certificate, answering every
// request with 200 and "{}" over kept-alive connections. Not started when nginx is not
// installed.
class OrdinaryServer
{
public:
    OrdinaryServer();
    ~OrdinaryServer();
    OrdinaryServer(OrdinaryServer const&) = delete;
    OrdinaryServer& operator=(OrdinaryServer const&) = delete;

    bool running() const { return running_; }
    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

private:
    QTemporaryDir directory_;
    QProcess process_;
    quint16 port_ = 0;
    bool running_ = false;
};
