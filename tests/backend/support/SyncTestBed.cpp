/*
 * Builds an isolated host for backend synchronisation tests. The constructor points default
 * QSettings and the DatabaseHelper key file into a fresh temporary folder, adds the test server CA
 * to the process-wide default TLS configuration, and opens a host environment on a SQLite file in
 * that folder. The helpers then create and save entities through the environment's entity service,
 * start HFE simulators with the shared test certificates, and build a SelvaranAPIService from the
 * environment's services. The destructor waits for the host's tasks before the members are
 * destroyed.
 */
#include "tests/backend/support/SyncTestBed.h"

#include "backend/SelvaranAPIService.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/BackendServices.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace vantor {
namespace testing {

namespace {
// The simulators' certificates come from the test server CA: trust it for this
// process, as an installation trusts its HFEs' CA.
void trustTestServerCa()
{
    // The static flag adds the CA once per process, however many test beds are built; later calls
    // return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The default configuration is copied, extended and set back; TLS sockets that take the
    // default configuration from then on see the added CA.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().serverCaCertificate));
    QSslConfiguration::setDefaultConfiguration(configuration);
}
} // namespace

SyncTestBed::SyncTestBed()
{
    // A QTemporaryDir that could not be created is invalid; throwing here stops before settings
    // and the database point into a missing path.
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    // With these names, the INI format and a user-scope path inside the folder, a
    // default-constructed QSettings reads and writes a file in this bed's temporary folder.
    QCoreApplication::setOrganizationName(QStringLiteral("SelvaranTests"));
    QCoreApplication::setApplicationName(QStringLiteral("sync-tests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    // Each bed gets its own key file, set before the environment is created in the same folder.
    common::DatabaseHelper::setKeyFilePath(folder.filePath(QStringLiteral("password.key")));
    // Done before the environment is created.
    trustTestServerCa();
    env = host::HostEnvironment::create(folder.filePath(QStringLiteral("host.sqlite")));
}

SyncTestBed::~SyncTestBed()
{
    // The destructor body runs before any member is destroyed, so tasks still running can end
    // while env and the folder holding its database still exist.
    settle();
}

void SyncTestBed::settle()
{
    // Waits at most 60000 ms, one minute.
    env->taskService->waitForIdle(60000);
}

std::unique_ptr<hfesim::HfeSimulator> SyncTestBed::startSimulator(bool requireClientCertificate,
                                                                  hfesim::HfeSimulator::Mode mode, quint16 port)
{
    // Server certificate, key and CA all come from the shared test material; caPath takes
    // caCertificate, not the serverCaCertificate trusted above.
    auto const& certs = TestCertificates::shared();
    hfesim::HfeSimulator::Options options;
    options.certificatePath = certs.serverCertificate;
    options.keyPath = certs.serverKey;
    options.caPath = certs.caCertificate;
    options.requireClientCertificate = requireClientCertificate;
    options.mode = mode;
    options.port = port;
    auto simulator = std::make_unique<hfesim::HfeSimulator>(options);
    QString error;
    // A simulator that fails to start throws with its own error text; on success the caller owns
    // the running simulator.
    if (!simulator->start(&error))
        throw std::runtime_error(error.toStdString());
    return simulator;
}

std::shared_ptr<db::Selvaran_Config> SyncTestBed::configure(QString const& bundle, QString const& password)
{
    // The predicate matches every config entity and one is taken, so repeated calls update the
    // same entity instead of adding another.
    auto config = env->entityService->getOne<db::Selvaran_Config>(
        common::SubjectPredicate<db::Selvaran_Config>(common::ConstantPredicate::All));
    if (!config) {
        config = env->entityService->create<db::Selvaran_Config>();
        config->postCreate();
    }
    config->setSslKeyLocation(bundle);
    // The password is stored as DatabaseHelper::chipper returns it, not as given.
    config->setPassword(common::DatabaseHelper::chipper(password));
    config->save();
    return config;
}

std::shared_ptr<db::Selvaran_Config> SyncTestBed::configureClientCertificate()
{
    auto const& certs = TestCertificates::shared();
    return configure(certs.clientBundle, certs.password);
}

std::shared_ptr<db::Selvaran_HFE> SyncTestBed::addHfe(QString const& baseUrl, int lastEventId, int lastUserId)
{
    auto hfe = env->entityService->create<db::Selvaran_HFE>();
    hfe->postCreate();
    hfe->setBaseURL(baseUrl);
    hfe->setSerialNumber(QStringLiteral("HFE-%1").arg(baseUrl.size()));
    hfe->setLastReceivedEventId(lastEventId);
    hfe->setLastReceivedUserId(lastUserId);
    hfe->save();
    return hfe;
}

std::shared_ptr<db::Reader> SyncTestBed::addDoor(std::shared_ptr<db::Selvaran_HFE> const& hfe, QString const& serial,
                                                 int direction)
{
    auto door = env->entityService->create<db::Door>();
    door->postCreate();
    door->setName(QStringLiteral("Gate ") + serial);
    door->setKind(db::Door::TurnstileKind);
    door->setExternalId(serial);
    door->save();
    auto reader = env->entityService->create<db::Reader>();
    reader->postCreate();
    reader->setName(QStringLiteral("Reader ") + serial);
    reader->save();
    db::DoorReaderRelation relation;
    relation.setDirection(direction);
    // Door and reader are both saved before this; they are then linked by id, with the relation
    // carrying the direction.
    env->entityService->link(db::RelationType::DoorReaderRelation, door->getId(), reader->getId(), &relation);
    // A null HFE leaves the door unassigned; otherwise the door is added and the HFE saved again.
    if (hfe) {
        hfe->addDoor(door);
        hfe->save();
    }
    return reader;
}

std::shared_ptr<db::User> SyncTestBed::addWorker(QString const& externalId, QString const& taxNumber)
{
    auto user = env->entityService->create<db::User>();
    user->postCreate();
    user->setFirstName(QStringLiteral("Worker"));
    user->setLastName(externalId);
    // A worker's external id doubles as its last name; workers are active and never guests.
    user->setExternalId(externalId);
    user->setTaxNumber(taxNumber);
    user->setIsActive(true);
    user->setIsGuest(false);
    user->save();
    return user;
}

std::shared_ptr<db::User> SyncTestBed::addGuest(QString const& firstName, QString const& lastName,
                                                std::shared_ptr<db::Selvaran_VisitorReasonCategory> const& reason)
{
    auto user = env->entityService->create<db::User>();
    user->postCreate();
    user->setFirstName(firstName);
    user->setLastName(lastName);
    user->setIsGuest(true);
    user->setIsActive(true);
    // Guests get identification type 2 and a card number made from the last name, e.g. last name
    // "Guest" gives "ID-Guest".
    user->setIdentificationTypeId(2);
    user->setIdentityCardNumber(QStringLiteral("ID-") + lastName);
    // The visitor reason is optional; a null one leaves it unset.
    if (reason)
        user->setSelvaranVisitorReason(reason);
    user->save();
    return user;
}

std::shared_ptr<backend::SelvaranAPIService> SyncTestBed::makeService(int requestTimeoutMs)
{
    auto service = std::make_shared<backend::SelvaranAPIService>(env->bundle, env->entitySignalService,
                                                                 env->lifecycleService, env->eventControlService);
    // The timeout goes to the service's invoker; the header defaults it to 3000 ms.
    service->getInvoker()->setRequestTimeout(requestTimeoutMs);
    return service;
}

} // namespace testing
} // namespace vantor
