#pragma once

#include "host/core/entity/Entities.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/core/services/HostEnvironment.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vantor {
namespace backend {
class SelvaranAPIService;
}

namespace testing {

// A host on a fresh SQLite file, the test TLS material, HFE simulators on loopback
// that demand the test client certificate, and helpers that make the entities of a
// configured installation.
class SyncTestBed
{
public:
    SyncTestBed();
    ~SyncTestBed();

    // A simulator demanding the client certificate (or not), started.
    std::unique_ptr<hfesim::HfeSimulator> startSimulator(bool requireClientCertificate = true,
                                                         hfesim::HfeSimulator::Mode mode = hfesim::HfeSimulator::Mode::Ok,
                                                         quint16 port = 0);

    // The configuration entity naming a certificate bundle and its password.
    std::shared_ptr<db::Selvaran_Config> configure(QString const& bundle, QString const& password);
    // The test client bundle with its password.
    std::shared_ptr<db::Selvaran_Config> configureClientCertificate();

    std::shared_ptr<db::Selvaran_HFE> addHfe(QString const& baseUrl, int lastEventId = 0, int lastUserId = 0);
    // A turnstile door with the serial number, one reader on it, served by the HFE
    // (none: no HFE). Returns the reader.
    std::shared_ptr<db::Reader> addDoor(std::shared_ptr<db::Selvaran_HFE> const& hfe, QString const& serial,
                                        int direction = 1);
    std::shared_ptr<db::User> addWorker(QString const& externalId, QString const& taxNumber = QString());
    std::shared_ptr<db::User> addGuest(QString const& firstName, QString const& lastName,
                                       std::shared_ptr<db::Selvaran_VisitorReasonCategory> const& reason);

    std::shared_ptr<backend::SelvaranAPIService> makeService(int requestTimeoutMs = 3000);

    // Waits until no task of the host runs.
    void settle();

    QTemporaryDir folder;
    std::shared_ptr<host::HostEnvironment> env;
};

} // namespace testing
} // namespace vantor
