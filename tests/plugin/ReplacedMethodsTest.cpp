// The plug-in's replacements of the users service's edit-visitor-dialog methods,
// installed in the host's backend context and reached through the host's road,
// against the host's users service on a SQLite file.

#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "plugin/EditVisitorDialogMethods.h"
#include "plugin/SelvaranPlugin.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace vantor;
using common::DataSet;
using Optional = std::experimental::optional<int>;
using SaveResult = QPair<QSet<int>, bool>;

namespace {

// A users service whose own methods fail (or end without a result).
class BrokenUsersService : public common::IUsersAPIService
{
public:
    // When throws is true, each returned task fails with "The user store is offline."; when false,
    // its body returns without setting any result.
    BrokenUsersService(std::shared_ptr<vexo::common::AsyncTaskService> tasks, bool throws)
        : tasks_(std::move(tasks)), throws_(throws)
    {
    }
    std::shared_ptr<DataFunction> getDataForEditVisitorDialog(Optional, common::CallerContext) override
    {
        // The flag is copied so that the task body captures a plain bool, not this.
        const bool throws = throws_;
        // The body ignores the function it is handed and never sets a result, so only the throws
        // case produces an error of its own.
        return tasks_->createFunction<std::shared_ptr<DataSet>>(
            std::function<void(std::shared_ptr<DataFunction>)>([throws](std::shared_ptr<DataFunction>) {
                if (throws)
                    throw std::runtime_error("The user store is offline.");
            }));
    }
    // The save counterpart follows the same pattern; its result type is the host's (saved ids,
    // flag) pair.
    std::shared_ptr<SaveFunction> saveDataForEditVisitorDialog(std::shared_ptr<DataSet>,
                                                               std::experimental::optional<QByteArray>, bool, QString,
                                                               common::CallerContext, int, bool, bool, bool) override
    {
        const bool throws = throws_;
        return tasks_->createFunction<SaveResult>(
            std::function<void(std::shared_ptr<SaveFunction>)>([throws](std::shared_ptr<SaveFunction>) {
                if (throws)
                    throw std::runtime_error("The user store is offline.");
            }));
    }

private:
    std::shared_ptr<vexo::common::AsyncTaskService> tasks_;
    bool throws_;
};

// Each test gets a fresh temporary directory holding a SQLite file, a host environment, and a
// users service bound to context_. The plug-in's replacements are installed on context_ only when
// a test calls install().
class ReplacedMethods : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        env_ = host::HostEnvironment::create(dir_.filePath("host.sqlite"));
        entities_ = env_->entityService;
        context_ = std::make_shared<common::BackendContext>();
        // users_ shares context_, so methods that install() replaces there are the ones users_
        // requests reach; without install() the host's own methods run.
        users_ = std::make_shared<common::UsersAPIService>(entities_, env_->taskService, context_);
        caller_.userName = QStringLiteral("admin");
    }
    // Waits up to 10000 for queued tasks before the fixture's members, and with them the database
    // file, are destroyed.
    void TearDown() override { env_->taskService->waitForIdle(10000); }

    // The plug-in's replacements, over the given host users service.
    void install(std::shared_ptr<common::IUsersAPIService> users)
    {
        // Replacements are keyed by the method tag's type; the wrapped users service is whatever
        // install() was given. Passing users_ wraps the host service itself, while a
        // BrokenUsersService wraps one that fails.
        context_->replaceMethod(typeid(common::UsersAPIService_GetDataForEditVisitorDialog),
                                vexo::any(plugins::EditVisitorDialogMethods::makeGet(env_->taskService, users, entities_)),
                                plugin_);
        context_->replaceMethod(typeid(common::UsersAPIService_SaveDataForEditVisitorDialog),
                                vexo::any(plugins::EditVisitorDialogMethods::makeSave(env_->taskService, users, entities_)),
                                plugin_);
    }

    // Stores a reason category at once, so the replaced get will find it in the database.
    std::shared_ptr<db::Selvaran_VisitorReasonCategory> category(QString const& name, int code)
    {
        auto c = entities_->create<db::Selvaran_VisitorReasonCategory>();
        c->postCreate();
        c->setName(name);
        c->setCode(code);
        c->save();
        return c;
    }
    // Stores a guest named Vera; when a reason is given, it is linked before the single save.
    std::shared_ptr<db::User> user(QString const& lastName,
                                   std::shared_ptr<db::Selvaran_VisitorReasonCategory> reason = nullptr)
    {
        auto u = entities_->create<db::User>();
        u->postCreate();
        u->setFirstName(QStringLiteral("Vera"));
        u->setLastName(lastName);
        u->setIsGuest(true);
        if (reason)
            u->setSelvaranVisitorReason(reason);
        u->save();
        return u;
    }

    // Runs the request synchronously. On failure the expectation reports the stored error, but
    // getResult() is still returned.
    std::shared_ptr<DataSet> getData(Optional id)
    {
        auto function = users_->requestDataForEditVisitorDialog(id, caller_);
        function->runSync();
        EXPECT_TRUE(function->resultAvailable()) << error(function);
        return function->getResult();
    }
    std::shared_ptr<common::IUsersAPIService::SaveFunction> save(std::shared_ptr<DataSet> changes)
    {
        // Every save test uses the same fixed arguments; the function is returned unchecked so
        // tests can look at its failure.
        auto function = users_->requestSaveDataForEditVisitorDialog(changes, {}, false, QString(), caller_, -1, false,
                                                                    false, true);
        function->runSync();
        return function;
    }
    // Rethrows the stored exception only to read its message; without one the result is "no
    // error".
    static std::string error(std::shared_ptr<vexo::common::AsyncTask> const& task)
    {
        try {
            if (auto e = task->getStoredException())
                std::rethrow_exception(e);
        } catch (std::exception const& e) {
            return e.what();
        }
        return "no error";
    }
    // The reason the database holds for the user (a fresh read, not the identity map's).
    int storedReasonOf(int userId)
    {
        auto rows = entities_->getRelated(db::RelationType::Selvaran_VisitorReasonRelation, db::EntityType::User,
                                          userId, true);
        // Returns 0 when the user has no reason row; otherwise it returns the id of the first
        // related category, e.g. meeting's id after a successful save.
        return rows.isEmpty() ? 0 : rows.first().first->getId();
    }

    // dir_ is declared first, so it is destroyed last, after env_ and the database it holds.
    QTemporaryDir dir_;
    std::shared_ptr<host::HostEnvironment> env_;
    std::shared_ptr<common::IEntityService> entities_;
    std::shared_ptr<common::BackendContext> context_;
    std::shared_ptr<common::UsersAPIService> users_;
    common::CallerContext caller_;
    plugins::SelvaranPlugin plugin_;
};

} // namespace

TEST_F(ReplacedMethods, WithoutReplacementsTheHostsOwnMethodsRun)
{
    // A category is stored, yet the host's own get returns only the user and no categories.
    category(QStringLiteral("Delivery"), 3);
    auto vera = user(QStringLiteral("Kovacs"));
    auto data = getData(vera->getId());
    EXPECT_EQ(data->getEntities(db::EntityType::User).size(), 1);
    EXPECT_TRUE(data->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).isEmpty());
}

TEST_F(ReplacedMethods, GetAddsEveryCategoryAndTheUsersReason)
{
    install(users_);
    auto delivery = category(QStringLiteral("Delivery"), 3);
    auto meeting = category(QStringLiteral("Meeting"), 7);
    auto withReason = user(QStringLiteral("Kovacs"), meeting);
    auto withoutReason = user(QStringLiteral("Nagy"));

    // No id: the host's data plus the categories; no relation step at all.
    auto data = getData(Optional());
    // Both stored categories are added whatever the id.
    EXPECT_EQ(data->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).size(), 2);
    EXPECT_TRUE(data->getRelations().isEmpty());

    // A user with a reason: the host's user and one relation (user, category).
    data = getData(withReason->getId());
    EXPECT_EQ(data->getEntities(db::EntityType::User).size(), 1);
    EXPECT_EQ(data->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).size(), 2);
    // fId is the user and sId the category, e.g. (withReason, meeting).
    const auto relations = data->getRelations(db::RelationType::Selvaran_VisitorReasonRelation);
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations.begin()->fId, withReason->getId());
    EXPECT_EQ(relations.begin()->sId, meeting->getId());
    EXPECT_TRUE(std::dynamic_pointer_cast<db::Selvaran_VisitorReasonRelation>(relations.begin()->rel));
    EXPECT_EQ(relations.begin()->getOldRelation(), nullptr);

    // A user without a reason, an id that names nobody: no relation.
    for (int id : {withoutReason->getId(), 9999}) {
        data = getData(id);
        EXPECT_EQ(data->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).size(), 2) << id;
        EXPECT_TRUE(data->getRelations(db::RelationType::Selvaran_VisitorReasonRelation).isEmpty()) << id;
    }
}

TEST_F(ReplacedMethods, GetWithNoCategoriesStored)
{
    install(users_);
    auto vera = user(QStringLiteral("Kovacs"));
    auto data = getData(vera->getId());
    EXPECT_TRUE(data->getEntities(db::EntityType::Selvaran_VisitorReasonCategory).isEmpty());
    EXPECT_EQ(data->getEntities(db::EntityType::User).size(), 1);
}

// The host method's own error reaches the caller; a host method that ended without a
// result makes the get fail with "Result has not been set.".
TEST_F(ReplacedMethods, GetPassesTheHostsErrorOn)
{
    struct Case {
        bool throws;
        const char* error;
    };
    // The first case fails with the host's own exception; the second has a host task that ended
    // silently, surfacing as "Result has not been set.".
    for (Case c : {Case{true, "The user store is offline."}, Case{false, "Result has not been set."}}) {
        // Each round installs replacements over a fresh broken service before making the request.
        install(std::make_shared<BrokenUsersService>(env_->taskService, c.throws));
        auto function = users_->requestDataForEditVisitorDialog(Optional(1), caller_);
        function->runSync();
        EXPECT_EQ(function->state(), vexo::common::AsyncTask::State::Failed);
        EXPECT_FALSE(function->resultAvailable());
        EXPECT_EQ(error(function), c.error);
    }
}

// The host's save and the reason relation go into the database together; the result
// is the host's pair, unchanged.
TEST_F(ReplacedMethods, SaveStoresTheReasonWithTheHostsSave)
{
    install(users_);
    auto meeting = category(QStringLiteral("Meeting"), 7);
    auto vera = user(QStringLiteral("Kovacs"));

    // One change set carries the edited user and the new reason relation, both saved by a single
    // request.
    auto changes = std::make_shared<DataSet>();
    vera->setFirstName(QStringLiteral("Veronika"));
    changes->addEntities(DataSet::EntitySet{vera});
    changes->addRelations(DataSet::RelationSet{common::RelationWithKeys(
        std::make_shared<db::Selvaran_VisitorReasonRelation>(), vera->getId(), meeting->getId())});
    auto function = save(changes);
    ASSERT_TRUE(function->resultAvailable()) << error(function);
    // The replaced save returns the host's pair unchanged: the saved ids {vera} and true.
    EXPECT_EQ(function->getResult(), SaveResult(QSet<int>{vera->getId()}, true));
    EXPECT_EQ(storedReasonOf(vera->getId()), meeting->getId());
    // The name is read back with SQL to see what was actually written to the database.
    auto row = entities_->selectRows(QStringLiteral("SELECT FirstName FROM User WHERE id = ?"), {vera->getId()});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first().first().toString(), QStringLiteral("Veronika"));
}

// A new visitor: the reason relation names the user by its temporary id, which the
// host's save (an earlier saver of the same change set) turned into a stored one.
TEST_F(ReplacedMethods, SaveStoresTheReasonOfANewUser)
{
    install(users_);
    auto meeting = category(QStringLiteral("Meeting"), 7);
    // The user is built outside the entity service with temporary id -1, which the relation refers
    // to.
    auto newcomer = std::make_shared<db::User>();
    newcomer->setId(-1);
    newcomer->setLastName(QStringLiteral("Nagy"));
    newcomer->setIsGuest(true);

    auto changes = std::make_shared<DataSet>();
    // The created tag marks the user as new, so the host's save inserts it.
    changes->addEntities(DataSet::EntitySet{newcomer}, DataSet::createdTag + QStringLiteral("User"));
    changes->addRelations(DataSet::RelationSet{
        common::RelationWithKeys(std::make_shared<db::Selvaran_VisitorReasonRelation>(), -1, meeting->getId())});
    auto function = save(changes);
    ASSERT_TRUE(function->resultAvailable()) << error(function);
    // After the save, the same object carries its stored id, and the relation that named -1 is
    // stored under that id.
    ASSERT_GT(newcomer->getId(), 0);
    EXPECT_EQ(storedReasonOf(newcomer->getId()), meeting->getId());
}

// The host's own save fails: the function fails with its error, the relations are not
// saved, nothing is committed (the host's part is rolled back with the rest).
TEST_F(ReplacedMethods, AFailedHostSaveRollsEverythingBack)
{
    install(users_);
    auto meeting = category(QStringLiteral("Meeting"), 7);
    auto vera = user(QStringLiteral("Kovacs"));
    // nameless has no last name, so the host's save rejects the whole change set.
    auto nameless = entities_->create<db::User>();
    nameless->postCreate();
    nameless->setFirstName(QStringLiteral("Anon"));

    auto changes = std::make_shared<DataSet>();
    vera->setFirstName(QStringLiteral("Veronika"));
    changes->addEntities(DataSet::EntitySet{vera, nameless});
    changes->addRelations(DataSet::RelationSet{common::RelationWithKeys(
        std::make_shared<db::Selvaran_VisitorReasonRelation>(), vera->getId(), meeting->getId())});
    auto function = save(changes);
    EXPECT_EQ(function->state(), vexo::common::AsyncTask::State::Failed);
    EXPECT_FALSE(function->resultAvailable());
    EXPECT_EQ(error(function), "A user needs a last name.");
    // Neither the relation nor vera's new first name reached the database.
    EXPECT_EQ(storedReasonOf(vera->getId()), 0);
    auto row = entities_->selectRows(QStringLiteral("SELECT FirstName FROM User WHERE id = ?"), {vera->getId()});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first().first().toString(), QStringLiteral("Vera"));
}

// A host save that ends without a result (and without an error) is a failure too:
// no relation is saved.
TEST_F(ReplacedMethods, AHostSaveWithoutAResultSavesNothing)
{
    // The host save ends without a result or an error; here the message comes from the task
    // itself, unlike the get case.
    install(std::make_shared<BrokenUsersService>(env_->taskService, false));
    auto meeting = category(QStringLiteral("Meeting"), 7);
    auto vera = user(QStringLiteral("Kovacs"));
    // The change set holds only the relation, which must not be stored.
    auto changes = std::make_shared<DataSet>();
    changes->addRelations(DataSet::RelationSet{common::RelationWithKeys(
        std::make_shared<db::Selvaran_VisitorReasonRelation>(), vera->getId(), meeting->getId())});
    auto function = save(changes);
    EXPECT_EQ(function->state(), vexo::common::AsyncTask::State::Failed);
    EXPECT_EQ(error(function), "Task finished without providing a result.");
    EXPECT_EQ(storedReasonOf(vera->getId()), 0);
}
