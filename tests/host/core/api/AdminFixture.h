/*
 * Each test gets a fresh SQLite file in a temporary directory and a host environment over it.
 * SetUp fills that database through the entity service with two managed companies, four
 * administrators each in a group of their own, and stored page privileges, then keeps the service
 * and both companies in fields for the tests. The admin and group helpers create and save entities
 * and return their ids, so grants and links can refer to them. The context and expired helpers
 * build caller contexts for these administrators. TearDown makes the test fail if background tasks
 * are still running when its wait ends.
 */
#pragma once

// Administrators, groups and privileges in a real SQLite database of the host
// stand-in: alice reads the users-and-departments page, bob writes it, carol writes
// it only for company "Acme" (through a group that manages it), dave holds nothing.
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/CallerContext.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <typeinfo>

class AdminFixture : public ::testing::Test
{
protected:
    using Level = vantor::db::AdminPrivilegeAccessLevel;

    void SetUp() override
    {
        // Every path below lives in this directory, so SetUp stops here if it could not be made.
        ASSERT_TRUE(dir.isValid());
        env = vantor::host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        es = env->entityService;
        vantor::common::AdminPrivilegeStore store(es);
        // The privilege is keyed by the page interface's type info, which is the same key the
        // tests build.
        const vantor::common::Privilege page(typeid(vantor::common::IUsersAndDepartmentsPage));

        acme = es->create<vantor::db::ManagedCompany>();
        acme->setName(QStringLiteral("Acme"));
        acme->save();
        other = es->create<vantor::db::ManagedCompany>();
        other->setName(QStringLiteral("Other"));
        other->save();

        store.grant(group("Readers", {admin("alice")}), page, Level::Read);
        store.grant(group("Writers", {admin("bob")}), page, Level::Write);
        const int acmeGroup = group("Acme admins", {admin("carol")});
        // Linking the group to Acme as one of its admin groups is what binds it to that company.
        // The grant that follows is stored on the group just like the global grants.
        es->link(vantor::db::RelationType::ManagedCompanyAdminGroupsRelation, acme->getId(), acmeGroup, nullptr);
        store.grant(acmeGroup, page, Level::Write);
        // This group has a member but no privilege rows.
        group("Nobodies", {admin("dave")});
    }

    void TearDown() override { EXPECT_TRUE(env->taskService->waitForIdle(10000)); }

    int admin(const char* userName)
    {
        auto administrator = es->create<vantor::db::Administrator>();
        administrator->setUsername(QString::fromLatin1(userName));
        administrator->save();
        return administrator->getId();
    }

    int group(const char* name, QList<int> const& admins)
    {
        auto adminGroup = es->create<vantor::db::AdminGroup>();
        adminGroup->setName(QString::fromLatin1(name));
        adminGroup->save();
        for (int id : admins)
            es->link(vantor::db::RelationType::AdminGroupRelation, id, adminGroup->getId(), nullptr);
        return adminGroup->getId();
    }

    static vantor::common::CallerContext context(const char* userName, int companyId = -1)
    {
        // The fields are, in order: token, user name, company id (-1 for none), authentication
        // state 1, and an expiry one day ahead. The context is therefore valid unless a test
        // changes it.
        return {QStringLiteral("token"), QString::fromLatin1(userName), companyId, 1,
                QDateTime::currentDateTime().addDays(1)};
    }

    static vantor::common::CallerContext expired(const char* userName)
    {
        auto c = context(userName);
        // Only the expiry moves into the past, so validity fails on time alone.
        c.expiry = QDateTime::currentDateTime().addSecs(-1);
        return c;
    }

    QTemporaryDir dir;
    std::shared_ptr<vantor::host::HostEnvironment> env;
    std::shared_ptr<vantor::common::EntityService> es;
    std::shared_ptr<vantor::db::ManagedCompany> acme;
    std::shared_ptr<vantor::db::ManagedCompany> other;
};
