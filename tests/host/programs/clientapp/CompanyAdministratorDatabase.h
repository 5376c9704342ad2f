#pragma once

// A host database, made before the host program opens it, holding an administrator
// whose only group (with the rights the demo's administrators have) manages the
// company Acme, and the company Beta, which it does not manage.
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/testing/seed/DemoSeed.h"

#include <QString>

#include <gtest/gtest.h>

namespace vantor {
namespace testing {

struct CompanyAdministratorDatabase {
    int acme = 0;
    int beta = 0;

    // Makes the database at path with the administrator userName of the password.
    ::testing::AssertionResult make(QString const& path, QString const& userName, QString const& password)
    {
        auto env = host::HostEnvironment::create(path);
        auto const& es = env->entityService;
        common::AuthenticationService auth(es, 1000);
        host::DemoSeed::addAdministrator(es, auth, userName, password);
        auto company = [&es](const char* name) {
            auto made = es->create<db::ManagedCompany>();
            made->setName(QString::fromLatin1(name));
            made->save();
            return made->getId();
        };
        acme = company("Acme");
        beta = company("Beta");
        for (auto const& group : common::AuthorizationHelper::getAdmin(es, userName)->getAdminGroups())
            es->link(db::RelationType::ManagedCompanyAdminGroupsRelation, acme, group->getId(), nullptr);
        if (!env->taskService->waitForIdle(10000))
            return ::testing::AssertionFailure() << "the database's tasks did not end";
        return ::testing::AssertionSuccess();
    }
};

} // namespace testing
} // namespace vantor
