/*
 * Handles the TLS and stored-configuration side of the service. updateSslConfiguration loads the
 * PKCS#12 bundle named by the stored configuration into the invoker, or clears the invoker's
 * configuration. ignoreSslErrors turns a settings flag into the invoker's list of ignorable
 * errors. getConfig and saveConfig run their bodies in gate-checked tasks that throw during
 * shutdown. The read sends the configuration without its password, along with turnstile doors,
 * HFEs and relations. The save keeps the service's HFE positions and the stored password, writes
 * everything in one transaction, and then reapplies both TLS settings.
 */
#include "backend/SelvaranAPIService.h"

#include "backend/SelvaranAPIServiceGate.h"
#include "host/core/api/APIException.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/entity/Entities.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/entity/UserQuery.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/TransactionLock.h"

#include <QDebug>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vantor {
namespace backend {

using common::ConstantPredicate;
using common::PredicateOperator;
using common::SubjectPredicate;
using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;

// ---- TLS settings ---------------------------------------------------------------------

void SelvaranAPIService::updateSslConfiguration()
{
    // The predicate matches all configurations; whichever one getOne returns is used.
    auto config = entityService_->getOne<db::Selvaran_Config>(SubjectPredicate<db::Selvaran_Config>(ConstantPredicate::All));
    if (!config) {
        // Each failure path clears the invoker's configuration, so a certificate from an earlier
        // configuration is not kept.
        invoker_->setSslConfiguration(nullptr);
        qWarning() << "[SELVARAN] plugin not configured yet, skipping SSL configuration";
        return;
    }
    QFile file(config->getSslKeyLocation());
    // An empty path and a file that cannot be opened are treated the same.
    if (config->getSslKeyLocation().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        invoker_->setSslConfiguration(nullptr);
        qWarning() << "[SELVARAN] SSL files not configured yet, skipping SSL configuration";
        return;
    }
    // The stored password is passed through dechipper and used as the bundle's passphrase in
    // UTF-8.
    const QByteArray passPhrase = common::DatabaseHelper::dechipper(config->getPassword()).toUtf8();
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> additional;
    // importPkcs12 fills the key, the certificate and the bundle's other certificates. It returns
    // false when the file or the passphrase does not fit.
    if (!QSslCertificate::importPkcs12(&file, &key, &certificate, &additional, passPhrase)) {
        invoker_->setSslConfiguration(nullptr);
        qWarning() << "[SELVARAN] could not import SSL files, skipping SSL configuration";
        return;
    }
    // The web-service base takes the configuration over (held by value, copied into
    // every request).
    auto configuration = std::make_unique<QSslConfiguration>();
    configuration->setPrivateKey(key);
    // Only with two or more other certificates is a chain presented; for example, two CA
    // certificates give a chain of three.
    if (additional.size() <= 1)
        configuration->setLocalCertificate(certificate);
    else
        // The presented chain starts with the bundle's own certificate, which goes
        // with the private key, followed by the bundle's other certificates.
        configuration->setLocalCertificateChain(QList<QSslCertificate>{certificate} + additional);
    // release hands the raw pointer over; the unique_ptr only covered the building steps.
    invoker_->setSslConfiguration(configuration.release());
}

void SelvaranAPIService::ignoreSslErrors()
{
    QSettings settings;
    // Off unless the administrator turned it on: the HFEs' certificates are checked.
    const bool ignore = settings.value(QStringLiteral("SelvaranPlugin/IgnoreSslErrors"), false).toBool();
    QList<QSslError> errors;
    if (ignore) {
        for (auto code :
             {QSslError::UnableToGetIssuerCertificate, QSslError::UnableToDecryptCertificateSignature,
              QSslError::UnableToDecodeIssuerPublicKey, QSslError::CertificateSignatureFailed,
              QSslError::CertificateNotYetValid, QSslError::CertificateExpired, QSslError::InvalidNotBeforeField,
              QSslError::InvalidNotAfterField, QSslError::UnableToGetLocalIssuerCertificate,
              QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateRevoked, QSslError::InvalidCaCertificate,
              QSslError::PathLengthExceeded, QSslError::InvalidPurpose, QSslError::CertificateUntrusted,
              QSslError::CertificateRejected, QSslError::SubjectIssuerMismatch,
              QSslError::AuthorityIssuerSerialNumberMismatch, QSslError::NoPeerCertificate, QSslError::HostNameMismatch,
              QSslError::UnspecifiedError, QSslError::NoSslSupport, QSslError::CertificateBlacklisted})
            errors << QSslError(code);
    }
    // When the flag is off the list is empty. getConfigBody reads a non-empty list as the flag
    // being on.
    invoker_->setIgnorableSslErrors(errors);
}

// ---- configuration --------------------------------------------------------------------

std::shared_ptr<AsyncFunction<common::UserDataResponse>> SelvaranAPIService::getConfig()
{
    auto gate = gate_;
    return getTaskService()->createFunction<common::UserDataResponse>(
        std::function<void(std::shared_ptr<AsyncFunction<common::UserDataResponse>>)>(
            [this, gate](std::shared_ptr<AsyncFunction<common::UserDataResponse>> function) {
                // Unlike guarded, this throws, so the caller sees a failure instead of a function
                // that never gets a result.
                if (!gate->enter())
                    throw std::runtime_error("The service is shutting down.");
                Gate::Entered entered{gate};
                getConfigBody(function);
            }));
}

void SelvaranAPIService::getConfigBody(std::shared_ptr<AsyncFunction<common::UserDataResponse>> const& function)
{
    auto dataSet = std::make_shared<common::DataSet>();
    // Only doors of the turnstile kind are offered.
    const auto doors = entityService_->getMany<db::Door>(
        SubjectPredicate<db::Door>(PredicateOperator::Equal, db::Door::Kind, QVariant(int(db::Door::TurnstileKind))));
    const auto hfes = entityService_->getAll<db::Selvaran_HFE>();
    common::DataSet::RelationSet relations;
    for (auto const& hfe : hfes) {
        QList<common::RelationWithKeys> ofHfe;
        for (auto const& door : hfe->getDoors<false>())
            ofHfe << common::RelationWithKeys(std::make_shared<db::Selvaran_HFEDoorsRelation>(), hfe->getId(), door->getId());
        // The union collapses duplicate pairs.
        relations.unite(QSet<common::RelationWithKeys>(ofHfe.begin(), ofHfe.end()));
    }
    auto configs = entityService_->getAll<db::Selvaran_Config>();
    std::shared_ptr<db::Selvaran_Config> config = configs.isEmpty() ? nullptr : configs.first();
    // When no configuration exists, one is created so the response always carries a configuration.
    if (!config) {
        config = entityService_->create<db::Selvaran_Config>();
        config->postCreate();
    }
    // The access-group relation is added only when a group is set.
    if (auto group = config->getAccessGroup<false>())
        relations.unite({common::RelationWithKeys(std::make_shared<db::Selvaran_ConfigAccessGroupRelation>(),
                                                  config->getId(), group->getId())});
    // The configuration goes out without its certificate password: a detached copy of
    // the entity carries an empty one (saveConfig keeps the stored password then).
    auto outgoing = std::make_shared<db::Selvaran_Config>();
    outgoing->setId(config->getId());
    outgoing->assignFieldValues(config->fieldValues());
    outgoing->setPassword(QString());

    auto asSet = [](auto const& list) {
        common::DataSet::EntitySet set;
        for (auto const& entity : list)
            set.insert(entity);
        return set;
    };
    dataSet->addEntities(common::DataSet::EntitySet{outgoing});
    dataSet->addEntities(asSet(entityService_->getAll<db::Selvaran_VisitorReasonCategory>()));
    dataSet->addEntities(asSet(entityService_->getAll<db::AccessGroup>()));
    dataSet->addEntities(asSet(doors));
    dataSet->addEntities(asSet(hfes));
    dataSet->addRelations(relations);

    common::UserDataResponse response;
    response.dataSet = dataSet;
    // The flag reflects what the invoker currently applies, not a fresh read of the settings.
    response.userData.insert(ignoreSsl, !invoker_->getIgnorableSslErrors().isEmpty());
    function->setResult(response);
}

std::shared_ptr<AsyncTask> SelvaranAPIService::saveConfig(common::UserDataResponse dataSetAndIgnoreError)
{
    auto gate = gate_;
    return getTaskService()->createTask([this, gate, dataSetAndIgnoreError](std::shared_ptr<AsyncTask>) {
        if (!gate->enter())
            throw std::runtime_error("The service is shutting down.");
        Gate::Entered entered{gate};
        saveConfigBody(dataSetAndIgnoreError);
    });
}

void SelvaranAPIService::saveConfigBody(common::UserDataResponse const& response)
{
    // A missing data set fails as InvalidData before any transaction or lock is taken.
    if (!response.dataSet)
        throw common::APIException(common::APIException::InvalidData, QStringLiteral("Invalid data."));
    auto const& dataSet = response.dataSet;
    {
        common::TransactionLock transaction(entityService_, nullptr);

        // New HFEs receive only the events and users that come after them.
        const auto created = dataSet->filterCreated<db::Selvaran_HFE>();
        if (!created.isEmpty()) {
            // Each maximum is read once for all new HFEs. With a largest event id of 1200, a new
            // HFE's position becomes 1200, so its pushes begin with later events.
            const int eventId = db::EventQuery(entityService_).maxId();
            const int userId = db::UserQuery(entityService_).maxId();
            for (auto const& hfe : created) {
                hfe->setLastReceivedEventId(eventId);
                hfe->setLastReceivedUserId(userId);
            }
        }

        // The positions of existing HFEs belong to the service: a change set read
        // earlier carries old ones, which would send events and users again. The
        // HFEs' stores are held until the save is done.
        QList<std::shared_ptr<std::mutex>> held;
        QList<int> ids;
        for (auto const& entity : dataSet->getEntities(db::EntityType::Selvaran_HFE))
            if (entity && !entity->isNew() && !entity->isDeleted())
                ids << entity->getId();
        // Sorting makes every save lock several HFE stores in the same order.
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            held << hfeStoreMutex(id);
        for (auto const& mutex : held)
            mutex->lock();
        // Unlock runs at the end of this block, on return or on a throw. The stores therefore stay
        // locked through the save, the commit and the TLS updates, and they are released before
        // the transaction object is destroyed.
        struct Unlock {
            QList<std::shared_ptr<std::mutex>>& held;
            ~Unlock()
            {
                for (auto const& mutex : held)
                    mutex->unlock();
            }
        } unlock{held};
        for (auto const& entity : dataSet->getEntities(db::EntityType::Selvaran_HFE)) {
            if (!entity || entity->isNew() || entity->isDeleted())
                continue;
            auto incoming = std::static_pointer_cast<db::Selvaran_HFE>(entity);
            auto live = entityService_->getById<db::Selvaran_HFE>(incoming->getId());
            // When the data set holds the cached object itself, its positions are already the live
            // ones and nothing is copied.
            if (live && live != incoming) {
                incoming->setLastReceivedEventId(live->getLastReceivedEventId());
                incoming->setLastReceivedUserId(live->getLastReceivedUserId());
            }
        }
        // The configuration comes back without its password: keep the stored one. A
        // password typed on a client of this server arrives in the request form and is
        // encoded here with the host's key; nothing is stored in the clear.
        for (auto const& entity : dataSet->getEntities(db::EntityType::Selvaran_Config)) {
            if (!entity || entity->isDeleted())
                continue;
            auto incoming = std::static_pointer_cast<db::Selvaran_Config>(entity);
            if (!incoming->getPassword().isEmpty()) {
                try {
                    // A non-empty password is one typed anew. It is replaced by its stored form,
                    // and continue skips keeping the old one.
                    incoming->setPassword(common::DatabaseHelper::toStoredForm(incoming->getPassword()));
                } catch (std::exception const& e) {
                    // A failed encoding aborts the save before allowCommit is reached.
                    throw common::APIException(common::APIException::InvalidData,
                                               QStringLiteral("The certificate password cannot be stored: %1")
                                                   .arg(QString::fromUtf8(e.what())));
                }
                continue;
            }
            // A new configuration with no password keeps it empty.
            if (entity->isNew())
                continue;
            // For an existing configuration sent back without a password, the password already
            // stored is copied onto it.
            auto live = entityService_->getById<db::Selvaran_Config>(incoming->getId());
            if (live && live != incoming)
                incoming->setPassword(live->getPassword());
        }

        const common::DataSet::AllowedOperations all(0x1f);
        // Only these entity and relation types are written; the access groups in the data set are
        // not saved.
        dataSet->getSaver(entityService_)
            .entities({db::EntityType::Door}, all)
            .entities({db::EntityType::Selvaran_HFE}, all)
            .entities({db::EntityType::Selvaran_Config}, all)
            .entities({db::EntityType::Selvaran_VisitorReasonCategory}, all)
            .relations({db::RelationType::Selvaran_HFEDoorsRelation}, all)
            .relations({db::RelationType::Selvaran_ConfigAccessGroupRelation}, all)
            .save();
        transaction.allowCommit();
        // Stored first: a commit that fails leaves the setting and the TLS settings
        // as they were, and fails the save.
        transaction.commit();

        // This reloads the certificate from the configuration just committed.
        updateSslConfiguration();
        {
            QSettings settings;
            // A process without an organisation name starts with an access error although
            // its settings file is written; only a status that the write itself changed, or
            // a store that cannot be written at all, is a failure.
            const bool statusBefore = settings.status() == QSettings::NoError;
            // A missing flag in the user data stores false.
            settings.setValue(QStringLiteral("SelvaranPlugin/IgnoreSslErrors"), response.userData.value(ignoreSsl).toBool());
            settings.sync();
            // A store that already reported an error before the write counts as failed only if it
            // is not writable. For example, an access error at start with a writable file passes;
            // a clean status that turns into an error fails.
            if (!settings.isWritable() || (statusBefore && settings.status() != QSettings::NoError)) {
                // The invoker is reset to what the settings still hold before the throw; the
                // database changes are already committed.
                ignoreSslErrors(); // what the settings still hold
                throw std::runtime_error("The setting of ignored TLS errors could not be written.");
            }
        }
        // The invoker picks up the value just written.
        ignoreSslErrors();
    }
}

} // namespace backend
} // namespace vantor
