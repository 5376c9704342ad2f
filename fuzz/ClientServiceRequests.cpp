/*
 * Turns one fuzz input into one POST call on the host's client-service dispatchers. On first use,
 * a process-wide ClientServicesSetting builds a Qt application and a SQLite host environment in a
 * temporary directory with the card data. It adds a logged-in administrator with write access and
 * the dispatchers keyed by service name. clientServiceRequest splits the input into target,
 * optional token switch and body, then requires exactly one answer.
 */
#include "fuzz/ClientServiceRequests.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/client/dispatchers/ClientServiceDispatchers.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/plugin/BackendContext.h"
#include "host/testing/seed/CardSeed.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace vexo {
namespace serialization {
namespace fuzz {

namespace {

struct ClientServicesSetting
{
    ClientServicesSetting()
    {
        // QCoreApplication keeps references to argc and argv, so they are static to outlive it; an
        // application that already exists is reused.
        static int argc = 1;
        static char name[] = "fuzz_clientservices";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        if (!directory.isValid())
            std::abort();
        env = vantor::host::HostEnvironment::create(directory.filePath(QStringLiteral("host.sqlite")));
        auto es = env->entityService;
        vantor::host::CardSeed::seed(es);
        auto auth = std::make_shared<vantor::common::AuthenticationService>(es, 1000);
        vantor::host::DemoSeed::addAdministrator(es, *auth, QStringLiteral("writer"),
                                                 QStringLiteral("password-of-writer"),
                                                 vantor::db::AdminPrivilegeAccessLevel::Write);
        // Every call not switched to a bad token carries this token, so without it no input could
        // pass the login check.
        auto issued = auth->login(QStringLiteral("writer"), QStringLiteral("password-of-writer"), -1);
        if (!issued)
            std::abort();
        token = issued->token;
        // The users service and the dispatchers get the same entity and task services as the
        // seeding, so calls see the seeded cards and administrator.
        vantor::server::ClientServiceDispatchers::Services services;
        services.entityService = es;
        services.taskService = env->taskService;
        services.usersService = std::make_shared<vantor::common::UsersAPIService>(
            es, env->taskService, std::make_shared<vantor::common::BackendContext>());
        services.authenticationService = auth;
        services.companyAccessService = std::make_shared<vantor::backend::CompanyAccessService>(es);
        dispatchers = vantor::server::ClientServiceDispatchers::create(services);
    }

    QTemporaryDir directory;
    std::shared_ptr<vantor::host::HostEnvironment> env;
    QString token;
    QMap<QString, std::shared_ptr<vantor::server::IDispatcher>> dispatchers;
};

ClientServicesSetting& setting()
{
    // Built by the first call; every later input reuses the same database, so what one call saved
    // is still there for the next.
    static ClientServicesSetting* instance = new ClientServicesSetting(); // lives until the process ends
    return *instance;
}

} // namespace

void clientServiceRequest(std::string const& input)
{
    ClientServicesSetting& s = setting();
    std::size_t position = 0;
    // Example: "UsersAPIService/save\ntoken\n{}" gives this target "UsersAPIService/save",
    // position 21, then 27 after the token line, and body "{}".
    std::string target = "UsersAPIService/saveDataForEditVisitorDialog";
    const std::size_t end = input.find('\n');
    if (end != std::string::npos) {
        target = input.substr(0, end);
        position = end + 1;
    }
    QString token = s.token;
    if (input.compare(position, 6, "token\n") == 0) {
        position += 6;
        token = QStringLiteral("not-a-token");
    }
    const QString service = QString::fromStdString(target).section(QLatin1Char('/'), 0, 0);
    // section from field 1 keeps everything after the first slash, so "A/b/c" calls method "b/c"
    // on service "A".
    const QString method = QString::fromStdString(target).section(QLatin1Char('/'), 1);
    auto dispatcher = s.dispatchers.value(service);
    if (!dispatcher || !dispatcher->canDispatch(QStringLiteral("POST"), method))
        return;
    const QString body = QString::fromUtf8(input.data() + position, int(input.size() - position));
    int answers = 0;
    // The counter is read as soon as doDispatch returns, so an answer delivered later counts as
    // none and aborts like a double answer.
    dispatcher->doDispatch(token, method, body, std::experimental::nullopt, std::experimental::nullopt,
                           [&answers](vantor::server::HTTPStatusCode, QString const&) { ++answers; });
    if (answers != 1) {
        std::fprintf(stderr, "%d answers to one call\n", answers);
        std::abort();
    }
}

} // namespace fuzz
} // namespace serialization
} // namespace vexo
