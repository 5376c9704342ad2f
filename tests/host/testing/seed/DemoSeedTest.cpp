// The demo database: seeded once into an empty file, with its administrators.
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/client/framework/ClientSession.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vantor;

// Seeds, then seeds again: the second call must return false once data exists. The inner block
// drops the first service before the file is reopened, so the checks after it read what was stored
// in the file.
TEST(DemoSeedTest, SeedsAnEmptyDatabaseOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("demo.sqlite"));
    {
        std::shared_ptr<common::IEntityService> entities = common::EntityService::open(file);
        ASSERT_TRUE(host::DemoSeed::seed(entities));
        EXPECT_FALSE(host::DemoSeed::seed(entities));
        EXPECT_EQ(entities->getAll<db::User>().size(), 15); // 10 and the card data's 5
        EXPECT_EQ(entities->getAll<db::Department>().size(), 4);
        EXPECT_EQ(entities->getAll<db::Selvaran_VisitorReasonCategory>().size(), 4);
        EXPECT_EQ(entities->getAll<db::Door>().size(), 4);
    }
    // What a later run finds in the file.
    std::shared_ptr<common::IEntityService> entities = common::EntityService::open(file);
    // The reopened file is still seen as seeded, so a later run adds nothing.
    EXPECT_FALSE(host::DemoSeed::seed(entities));
    auto hfes = entities->getAll<db::Selvaran_HFE>();
    // Exactly two HFEs. In the order getAll returns them, the first has two doors, both
    // turnstiles, and the second has one door.
    ASSERT_EQ(hfes.size(), 2);
    EXPECT_EQ(hfes[0]->getDoors().size(), 2);
    EXPECT_EQ(hfes[1]->getDoors().size(), 1);
    for (auto const& door : hfes[0]->getDoors())
        EXPECT_EQ(door->getKind(), db::Door::TurnstileKind);
    // Finds the department by exact name. A null result stops the test before its users are
    // counted.
    auto logistics = entities->getOne<db::Department>(common::SubjectPredicate<db::Department>(
        common::PredicateOperator::Equal, db::Department::Name, QStringLiteral("Logistics")));
    ASSERT_TRUE(logistics);
    EXPECT_EQ(logistics->getUsers().size(), 3);
    auto configs = entities->getAll<db::Selvaran_Config>();
    ASSERT_EQ(configs.size(), 1);
    // The single config must point at an access group, and that group's name must be Everyone.
    ASSERT_TRUE(configs[0]->getAccessGroup());
    EXPECT_EQ(configs[0]->getAccessGroup()->getName(), QStringLiteral("Everyone"));
}

// Adds one administrator with the default level and one with Read. It then re-adds the first, and
// checks the users page privilege through ClientSession.
TEST(DemoSeedTest, AdministratorsGetTheirLevelOnTheUsersPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::shared_ptr<common::IEntityService> entities = common::EntityService::open(dir.filePath("a.sqlite"));
    common::AuthenticationService authentication(entities);
    host::DemoSeed::addAdministrator(entities, authentication, QStringLiteral("writer"), QStringLiteral("first-pw-1"));
    host::DemoSeed::addAdministrator(entities, authentication, QStringLiteral("reader"), QStringLiteral("second-pw-2"),
                                     db::AdminPrivilegeAccessLevel::Read);
    // Again with a new password: still one membership, the new password counts.
    host::DemoSeed::addAdministrator(entities, authentication, QStringLiteral("writer"), QStringLiteral("third-pw-3"));
    // The first password no longer logs in, so re-adding replaces the password rather than keeping
    // both.
    EXPECT_FALSE(authentication.login(QStringLiteral("writer"), QStringLiteral("first-pw-1")));
    EXPECT_TRUE(authentication.login(QStringLiteral("writer"), QStringLiteral("third-pw-3")));

    const common::Privilege page(typeid(common::IUsersAndDepartmentsPage));
    client::ClientSession writer(entities, QStringLiteral("writer"));
    client::ClientSession reader(entities, QStringLiteral("reader"));
    // The second argument is the level asked for. Level 2 passes for writer, while reader passes
    // only at 1.
    EXPECT_TRUE(writer.hasPrivilege(page, 2));
    EXPECT_TRUE(reader.hasPrivilege(page, 1));
    EXPECT_FALSE(reader.hasPrivilege(page, 2));
}
