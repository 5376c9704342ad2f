// The clients' sessions beside the host's server: the signal channel listens on the address
// the server bound.
#include "host/programs/session/ClientSessions.h"

#include "host/net/server/HostServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace vantor;

// The host gives both the same name; the server binds one of its addresses, and the signal
// channel binds that one instead of resolving the name again on its own (where it could
// get another). The server's address here, 127.0.0.2, stands for the name's address the
// server picked: the channel's options name another.
TEST(ClientSessions, TheSignalChannelListensOnTheAddressTheServerBound)
{
    server::HostServer::Options serverOptions;
    serverOptions.address = QStringLiteral("127.0.0.2");
    serverOptions.plainHttp = true;
    server::HostServer server(serverOptions);
    host::SignalServer::Options signalOptions;
    signalOptions.address = QStringLiteral("localhost");
    signalOptions.plain = true;
    host::ClientSessions sessions(signalOptions, nullptr, &server, {});

    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(sessions.start(&error)) << error.toStdString();
    auto const channel = sessions.signalServer();
    EXPECT_EQ("127.0.0.2", channel->boundAddress().toStdString());
    // The URL names the host as the options do.
    EXPECT_EQ(QStringLiteral("ws://localhost:%1").arg(channel->port()).toStdString(),
              sessions.signalUrl().toStdString());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.2"), channel->port());
    EXPECT_TRUE(socket.waitForConnected(30000)) << socket.errorString().toStdString();
    socket.abort();
    sessions.stop();
    server.stop();
}
