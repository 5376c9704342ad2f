/*
 * Checks the import of worker records through WorkerDataProxy. Each record is matched to a user by
 * tax number, which is then updated, or a new user is created. Records with a blank tax number are
 * skipped, a failure undoes the whole import, and an import without an administrator fails. The
 * fixture stores an administrator and a default access group in the config. It adds an inactive
 * user with TAX-1 and one without a tax number. Three HFEs have user positions behind the known
 * user, equal to it, and far past it. An update is announced only to the HFE whose position lies
 * past the user.
 */
#include "backend/SelvaranAPIService.h"
#include "host/core/api/APIException.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace db = vantor::db;
namespace common = vantor::common;
namespace backend = vantor::backend;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::SyncTestBed;

namespace {

// Every record gets the same given name; the tests vary only the tax number, surname and worker
// id.
backend::SelvaranWorkerData record(QString tax, QString surname, int workerId)
{
    backend::SelvaranWorkerData data;
    data.taxId_ = tax;
    data.surname_ = surname;
    data.givenName_ = "Given";
    data.workerOnConstructionId_ = workerId;
    return data;
}

class WorkerImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto admin = bed.env->entityService->create<db::Administrator>();
        admin->setUsername("admin");
        admin->save();
        group = bed.env->entityService->create<db::AccessGroup>();
        group->save();
        auto config = bed.configureClientCertificate();
        config->setAccessGroup(group);
        config->save();
        known = bed.addWorker("100", "TAX-1");
        // The known user starts inactive so that the import can be seen reactivating it.
        known->setIsActive(false);
        known->save();
        blank = bed.addWorker("101", QString()); // a user without a tax number
        behindSim = bed.startSimulator();
        equalSim = bed.startSimulator();
        pastSim = bed.startSimulator();
        // Positions known-1, known and blank+1000 put the known user ahead of, level with, and
        // behind each HFE's position.
        bed.addHfe(behindSim->baseUrl(), 0, known->getId() - 1);
        bed.addHfe(equalSim->baseUrl(), 0, known->getId());
        bed.addHfe(pastSim->baseUrl(), 0, blank->getId() + 1000);
        service = bed.makeService(1500);
        bed.env->lifecycleService->initializeServices();
        bed.settle();
        // Requests from the first run started by initializeServices are cleared so that each test
        // counts only its own.
        for (auto* s : {behindSim.get(), equalSim.get(), pastSim.get()})
            s->clearRequests();
    }

    // Returns the exception the task stored, which is null on success, so
    // ASSERT_FALSE(import(...)) means the import succeeded.
    std::exception_ptr import(QList<backend::SelvaranWorkerData> const& data)
    {
        auto task = service->WorkerDataProxy(data);
        task->runSync(false);
        bed.settle();
        return task->getStoredException();
    }

    SyncTestBed bed;
    std::shared_ptr<db::AccessGroup> group;
    std::shared_ptr<db::User> known, blank;
    std::unique_ptr<HfeSimulator> behindSim, equalSim, pastSim;
    std::shared_ptr<backend::SelvaranAPIService> service;
};

} // namespace

TEST_F(WorkerImportTest, CreatesAndUpdatesUsersAndAnnouncesOnlyToHfesPastThem)
{
    LogCapture log;
    // "  " holds only spaces and counts as having no tax number, so only that third record is
    // skipped.
    ASSERT_FALSE(import({record("TAX-1", "Known", 815), record("TAX-2", "New", 816), record("  ", "Nobody", 817)}));
    EXPECT_EQ(log.count("[SELVARAN] Worker record without a tax number skipped"), 1);

    auto updated = bed.env->entityService->getById<db::User>(known->getId());
    EXPECT_EQ(updated->getLastName(), "Known");
    // The external id becomes the record's workerOnConstructionId as text: 815 becomes "815".
    EXPECT_EQ(updated->getExternalId(), "815");
    EXPECT_TRUE(updated->getIsActive());
    EXPECT_EQ(updated->getAccessGroup<false>(), group);
    auto created = bed.env->entityService->getMany<db::User>(common::SubjectPredicate<db::User>(
        common::PredicateOperator::Equal, db::User::TaxNumber, QVariant("TAX-2")));
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0]->getAccessGroup<false>(), group);
    // The user without a tax number was not touched.
    EXPECT_EQ(bed.env->entityService->getById<db::User>(blank->getId())->getLastName(), "101");

    // Only the HFE whose position lies past the updated user hears of it again.
    EXPECT_EQ(behindSim->requestCount() + equalSim->requestCount(), 0);
    // The announcement arrives asynchronously, so the test waits up to 10000 ms for it.
    ASSERT_TRUE(pastSim->waitForRequests(1, 10000));
    bed.settle();
    auto requests = pastSim->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/api/WorkerPid");
    const QJsonObject announced = QJsonDocument::fromJson(requests[0].body).array().at(0).toObject();
    // pidValue carries the user's id, not the tax number or the worker id.
    EXPECT_EQ(announced["pidValue"].toString(), QString::number(known->getId()));
    EXPECT_EQ(announced["workerOnConstructionId"].toInt(), 815);
}

TEST_F(WorkerImportTest, AFailureRollsTheWholeImportBack)
{
    auto& es = static_cast<common::EntityService&>(*bed.env->entityService);
    // The trigger aborts any insert of a user whose TaxNumber is BOOM, so the third record fails
    // after the first two were handled.
    es.selectRows("CREATE TRIGGER refuse_boom BEFORE INSERT ON \"User\" WHEN NEW.\"TaxNumber\" = 'BOOM' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // A stored exception is expected; the update of TAX-1 and the creation of TAX-3 must both be
    // undone.
    EXPECT_TRUE(import({record("TAX-1", "Changed", 900), record("TAX-3", "Fresh", 901), record("BOOM", "Boom", 902)}));
    EXPECT_EQ(bed.env->entityService->getById<db::User>(known->getId())->getLastName(), "100");
    EXPECT_TRUE(bed.env->entityService
                    ->getMany<db::User>(common::SubjectPredicate<db::User>(common::PredicateOperator::Equal,
                                                                          db::User::TaxNumber, QVariant("TAX-3")))
                    .isEmpty());
    // A rolled-back import announces nothing.
    EXPECT_EQ(pastSim->requestCount(), 0);
}

TEST_F(WorkerImportTest, AnEmptyListChangesNothingAndWithoutTheAdministratorNothingIsImported)
{
    const int users = bed.env->entityService->getAll<db::User>().size();
    ASSERT_FALSE(import({}));
    EXPECT_EQ(bed.env->entityService->getAll<db::User>().size(), users);

    // The administrator made first in SetUp has id 1; marking it deleted removes the administrator
    // the import needs.
    auto admin = bed.env->entityService->getById<db::Administrator>(1);
    ASSERT_TRUE(admin);
    admin->setDeleted(true);
    admin->save();
    LogCapture log;
    // An empty list fails here as well, so the administrator check comes before any record is
    // looked at.
    for (auto const& data : {QList<backend::SelvaranWorkerData>{},
                             QList<backend::SelvaranWorkerData>{record("TAX-1", "Changed", 900), record("TAX-9", "New", 901)}}) {
        auto failure = import(data);
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (common::APIException const& e) {
            EXPECT_EQ(e.getCode(), common::APIException::NotSupported.first);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Missing administrator.")) << e.what();
        }
    }
    // One critical line per failed import, and there were two imports.
    EXPECT_EQ(log.count("critical: Selvaran sync is not possible without the administrator."), 2);
    EXPECT_EQ(bed.env->entityService->getById<db::User>(known->getId())->getLastName(), "100");
    EXPECT_EQ(bed.env->entityService->getAll<db::User>().size(), users);
    EXPECT_EQ(pastSim->requestCount(), 0);
}

TEST_F(WorkerImportTest, OfTwoUsersWithTheTaxNumberOnlyTheFirstIsUpdated)
{
    // The twin shares TAX-1, and the host returns it after the known user.
    auto twin = bed.addWorker("102", "TAX-1"); // the host returns it after the known user
    ASSERT_FALSE(import({record("TAX-1", "Updated", 903)}));
    EXPECT_EQ(bed.env->entityService->getById<db::User>(known->getId())->getLastName(), "Updated");
    EXPECT_EQ(bed.env->entityService->getById<db::User>(twin->getId())->getLastName(), "102");
    // The twin keeps external id "102", so the record's 903 went only to the first match.
    EXPECT_EQ(bed.env->entityService->getById<db::User>(twin->getId())->getExternalId(), "102");
}

TEST_F(WorkerImportTest, WithoutADefaultGroupAUsersGroupStays)
{
    auto other = bed.env->entityService->create<db::AccessGroup>();
    other->save();
    known->setAccessGroup(other);
    known->save();
    auto config = bed.env->entityService->getOne<db::Selvaran_Config>(
        common::SubjectPredicate<db::Selvaran_Config>(common::ConstantPredicate::All));
    // With no default group in the config, the import leaves the user's existing group in place.
    config->setAccessGroup(nullptr);
    config->save();
    ASSERT_FALSE(import({record("TAX-1", "Known", 815)}));
    EXPECT_EQ(bed.env->entityService->getById<db::User>(known->getId())->getAccessGroup<false>(), other);
}
