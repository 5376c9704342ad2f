/*
 * Builds the shared test bed for the card-publishing dialog. SetUp points QSettings at a fresh
 * temporary directory, creates a host environment on a SQLite file there, and replaces the users
 * API's two edit-visitor-dialog methods with the plug-in's versions. It then builds the client
 * injector over that API, signs in an operator with every right, and seeds guest types, rules,
 * reason categories, card types, a worker and a guest. Tests call open() for a ProbeDialog wired
 * to the injector's service proxies, drive its form, and read results back with rows() and
 * storedReasonOf(), which query the database rather than the dialog's entities. TearDown signs the
 * operator out and waits for the task service to go idle, and NoSelvaranService answers each call
 * with null for injectors that must bind the plug-in's service.
 */
#pragma once

// The card-publishing dialog's test bed: a host database seeded with guest types,
// ticket rules, reason categories, a worker with cards and a guest, the host's users
// API with the plug-in's replaced methods, and the dialog opened on it.
#include "client/SelvaranPublishCardDialog.h"
#include "common/ISelvaranAPIService.h"
#include "di/Binder.h"
#include "di/NullLockFactory.h"
#include "host/client/framework/IClientSession.h"
#include "host/client/framework/UIFactory.h"
#include "host/client/services/ClientServicesModule.h"
#include "host/core/services/IAdditionalAPIService.h"
#include "host/core/services/IMonitorAPIService.h"
#include "host/core/services/IUploadAPIService.h"
#include "host/core/services/IUploadFileService.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/ForeignInjectorRegistry.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "plugin/EditVisitorDialogMethods.h"
#include "plugin/SelvaranPlugin.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cardtest {

namespace db = vantor::db;
namespace common = vantor::common;
namespace client = vantor::client;
using Context = common::IPublishCardDialog::PublishContext;
using Args = QMap<QString, QVariant>;

// A signed-in operator with every right, or with none.
class TestSession : public client::IClientSession
{
public:
    // allowed_ is the answer to every privilege check; ReadOnlyWithoutPublishingRight installs a
    // session built with false.
    explicit TestSession(bool allowed) : allowed_(allowed) {}
    QString userName() const override { return QStringLiteral("admin"); }
    int companyId() const override { return -1; }
    // Both arguments are ignored, so one flag grants or denies every privilege for every company
    // number.
    bool hasPrivilege(common::Privilege const&, int) const override { return allowed_; }

private:
    bool allowed_;
};

// The dialog with its protected parts reachable, and a scripted answer to the
// ticket-rule question.
class ProbeDialog : public client::SelvaranPublishCardDialog
{
public:
    using SelvaranPublishCardDialog::SelvaranPublishCardDialog;
    using SelvaranPublishCardDialog::accepting;
    using SelvaranPublishCardDialog::getSelectedUserId;
    using SelvaranPublishCardDialog::indexOfCardRow;

    // Replaces the question so no message box opens: each call is counted in questions and
    // answered with answer, which a test sets before changing the type combo;
    // TicketRuleChangeIsConfirmed reads the count to tell asked from not asked.
    bool confirmTicketRuleChange() override
    {
        ++questions;
        return answer;
    }

    int questions = 0;
    bool answer = false;
};

// gtest builds a new fixture for each test, so each test gets its own temporary directory,
// database, settings and injector.
class PublishCardDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // User-scope settings are pointed into the temporary directory and the names are set
        // before clear(), so the default QSettings the dialog and tests construct starts empty in
        // each test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
        QCoreApplication::setOrganizationName(QStringLiteral("SelvaranTest"));
        QCoreApplication::setApplicationName(QStringLiteral("card-dialog"));
        QSettings().clear();
        // The database is a SQLite file in the temporary directory;
        // ASaveTheDatabaseCannotStoreFailsAndKeepsTheInput opens the same path directly.
        env_ = vantor::host::HostEnvironment::create(dir_.filePath("host.sqlite"));
        entities_ = env_->entityService;
        backend_ = std::make_shared<common::BackendContext>();
        users_ = std::make_shared<common::UsersAPIService>(entities_, env_->taskService, backend_);
        // The users API has to exist before the replacement methods, which are built over it. Both
        // replacements are registered under plugin_ before the injector is built over users_, so
        // every dialog's load and save go through the plug-in's methods.
        backend_->replaceMethod(typeid(common::UsersAPIService_GetDataForEditVisitorDialog),
                                vexo::any(vantor::plugins::EditVisitorDialogMethods::makeGet(env_->taskService, users_,
                                                                                          entities_)),
                                plugin_);
        backend_->replaceMethod(typeid(common::UsersAPIService_SaveDataForEditVisitorDialog),
                                vexo::any(vantor::plugins::EditVisitorDialogMethods::makeSave(env_->taskService, users_,
                                                                                           entities_)),
                                plugin_);
        // open() takes every service proxy from this injector.
        services_ = common::ClientServicesModule::createInjector(users_);
        // An operator with every right, so each context's editable fields are enabled unless a
        // test swaps the session.
        client::IClientSession::setCurrent(std::make_shared<TestSession>(true));
        // Seeding comes last, once the entity service and session are in place.
        seed();
    }

    void TearDown() override
    {
        // Signing out first leaves no session for the next test; the wait, limited by 10000, lets
        // background tasks started by the test end before the fixture and its database go away.
        client::IClientSession::setCurrent(nullptr);
        env_->taskService->waitForIdle(10000);
    }

    template <typename E>
    std::shared_ptr<E> make()
    {
        // Every seeded entity comes from here; callers set its fields and call save() themselves.
        return entities_->createInitialized<E>();
    }

    std::shared_ptr<db::TicketRule> rule(std::shared_ptr<db::GuestType> const& type, int limit)
    {
        // The rule is named after its limit (5 gives "5 entries") and saved before the type refers
        // to it. The type is saved after each addition, so rules keep the order of the calls.
        auto r = make<db::TicketRule>();
        r->setName(QStringLiteral("%1 entries").arg(limit));
        r->setEntrylimit(limit);
        r->save();
        type->addTicketRule(r);
        type->save();
        return r;
    }

    std::shared_ptr<db::Card> card(QString const& number, std::shared_ptr<db::CardType> const& type,
                                   std::shared_ptr<db::User> const& owner)
    {
        // The card is saved before and after its type is set, and a null type leaves it without
        // one, which seed() uses for card "Z"; the owner is saved with the card added.
        auto c = make<db::Card>();
        c->setNumber(number);
        c->save();
        if (type)
            c->setCardType(type);
        c->save();
        owner->addCard(c);
        owner->save();
        return c;
    }

    std::shared_ptr<db::Selvaran_VisitorReasonCategory> category(QString const& name, int code)
    {
        auto c = make<db::Selvaran_VisitorReasonCategory>();
        c->setName(name);
        c->setCode(code);
        c->save();
        return c;
    }

    // Guest types: a built-in one without rules, one with rules of limits 10, 1, 5 and
    // -1 (stored in that order), and a removed one. Reasons: two share the code 7.
    // People: a worker with five cards, and a guest with an identification type that
    // is not the first listed value, a reason and three of five entries left.
    void seed()
    {
        visitorType_ = make<db::GuestType>();
        visitorType_->setName(QStringLiteral("Visitor"));
        visitorType_->setIsBuiltIn(true);
        visitorType_->save();
        contractorType_ = make<db::GuestType>();
        contractorType_->setName(QStringLiteral("Contractor"));
        contractorType_->save();
        // Stored as 10, 1, 5, -1: the type combo lists them by limit from -1 up, while a new guest
        // of this type takes rule10_, the first stored.
        rule10_ = rule(contractorType_, 10);
        rule1_ = rule(contractorType_, 1);
        rule5_ = rule(contractorType_, 5);
        ruleNegative_ = rule(contractorType_, -1);
        auto removed = make<db::GuestType>();
        removed->setName(QStringLiteral("Removed"));
        // Marked deleted and saved; GuestTypeEntriesSortedByEntryLimit expects it absent from the
        // type combo.
        removed->setDeletedAt(QDateTime::currentDateTime());
        removed->save();

        // Meeting and Inspection share code 7, so a choice stored by code could not tell them
        // apart; the tests expect the chosen item's category.
        meeting_ = category(QStringLiteral("Meeting"), 7);
        delivery_ = category(QStringLiteral("Delivery"), 3);
        inspection_ = category(QStringLiteral("Inspection"), 7);

        auto normal = make<db::CardType>();
        normal->setName(QStringLiteral("Normal"));
        // Functions are saved out of order (0, 2, 1); CardRowsInCardOrder expects function 0
        // first, then "B" of function 1 before "A1" of function 2.
        normal->setFunction(0);
        normal->save();
        auto special = make<db::CardType>();
        special->setName(QStringLiteral("Special"));
        special->setFunction(2);
        special->save();
        auto other = make<db::CardType>();
        other->setName(QStringLiteral("Other"));
        other->setFunction(1);
        other->save();

        worker_ = make<db::User>();
        worker_->setFirstName(QStringLiteral("Anna"));
        worker_->setLastName(QStringLiteral("Kovacs"));
        worker_->setDisplayName(QStringLiteral("Kovacs Anna"));
        worker_->setIsActive(true);
        worker_->save();
        // Added out of the expected order "10", "9", "B", "A1", "Z", so the dialog's sorting is
        // what puts them in place; "Z" has no type.
        card(QStringLiteral("Z"), nullptr, worker_);
        card(QStringLiteral("A1"), special, worker_);
        card(QStringLiteral("9"), normal, worker_);
        card(QStringLiteral("B"), other, worker_);
        card(QStringLiteral("10"), normal, worker_);

        guest_ = make<db::User>();
        guest_->setFirstName(QStringLiteral("Vera"));
        guest_->setLastName(QStringLiteral("Nagy"));
        guest_->setDisplayName(QStringLiteral("Nagy Vera"));
        guest_->setIsGuest(true);
        guest_->setIsActive(true);
        // Found in the combo by its data "7".
        guest_->setIdentificationTypeId(7);
        guest_->setIdentityCardNumber(QStringLiteral("AB123456"));
        // Saved with its plain fields first, then again once its type, held rule and reason are
        // set.
        guest_->save();
        guest_->setGuestType(contractorType_);
        db::TicketRuleUsersRelation held;
        // Three of rule5_'s five entries left, which the dialog shows as "3/5".
        held.setRemainingEntryCount(3);
        guest_->setOrReplaceTicketRule(rule5_, held);
        guest_->setSelvaranVisitorReason(inspection_);
        guest_->save();
    }

    std::unique_ptr<ProbeDialog> open(Context context, Args args = {})
    {
        // Every service is the ServiceProxy binding from the injector; the null argument, the
        // context and the arguments go to the constructor unchanged.
        auto dialog = std::make_unique<ProbeDialog>(
            services_->get<ioc::Named<common::IMonitorAPIService, common::svctag::ServiceProxy>>(),
            services_->get<ioc::Named<common::IUsersAPIService, common::svctag::ServiceProxy>>(),
            services_->get<ioc::Named<common::IUploadFileService, common::svctag::ServiceProxy>>(),
            services_->get<ioc::Named<common::IUploadAPIService, common::svctag::ServiceProxy>>(),
            services_->get<ioc::Named<common::IAdditionalAPIService, common::svctag::ServiceProxy>>(), nullptr,
            context, std::move(args));
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a failed initialize() is reported with lastError and the dialog is still
        // returned.
        EXPECT_TRUE(dialog->initialize()) << dialog->lastError().toStdString();
        return dialog;
    }

    static QStringList itemTexts(QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    // findText gives -1 when no item matches exactly, and setting index -1 leaves the combo with
    // no item.
    static int indexOfText(QComboBox* combo, QString const& text) { return combo->findText(text, Qt::MatchExactly); }

    // Fills a new guest's names and identity-card number, saves the guest and returns
    // the stored id (0 when nothing was stored under the last name).
    int saveNewGuest(ProbeDialog& dialog, QString const& lastName)
    {
        // Only the names and the identity-card number are filled; other fields keep what the
        // dialog put there. The last name is the lookup key, so a name stored twice, or never,
        // gives 0.
        auto f = dialog.form();
        f->firstNameEdit->setText(QStringLiteral("Erik"));
        f->lastNameEdit->setText(lastName);
        f->idCardEdit->setText(QStringLiteral("XY987654"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.lastError().toStdString();
        auto stored = rows(QStringLiteral("SELECT id FROM User WHERE LastName = ?"), {lastName});
        return stored.size() == 1 ? stored.first()[0].toInt() : 0;
    }

    // What the database holds, read fresh.
    QList<common::IEntityService::Row> rows(QString const& sql, QVariantList binds = {})
    {
        // Binds the values to the ? placeholders in order and reads the database directly, not the
        // dialog's entities.
        return entities_->selectRows(sql, binds);
    }
    int storedReasonOf(int userId)
    {
        // Looks up the stored reason relation of the user; with several, only the first related
        // entity's id is returned.
        auto related = entities_->getRelated(db::RelationType::Selvaran_VisitorReasonRelation, db::EntityType::User,
                                             userId, true);
        return related.isEmpty() ? 0 : related.first().first->getId();
    }

    // Declared first, so destroyed last, after the environment and services that use the files in
    // it.
    QTemporaryDir dir_;
    std::shared_ptr<vantor::host::HostEnvironment> env_;
    std::shared_ptr<common::IEntityService> entities_;
    std::shared_ptr<common::BackendContext> backend_;
    std::shared_ptr<common::UsersAPIService> users_;
    std::shared_ptr<ioc::Injector> services_;
    // Owner of the replaced users API methods; the factory tests also register its UI components.
    vantor::plugins::SelvaranPlugin plugin_;
    std::shared_ptr<db::GuestType> visitorType_, contractorType_;
    std::shared_ptr<db::TicketRule> rule10_, rule1_, rule5_, ruleNegative_;
    std::shared_ptr<db::Selvaran_VisitorReasonCategory> meeting_, delivery_, inspection_;
    std::shared_ptr<db::User> worker_, guest_;
};

// The plug-in's service where a test needs one that is never called.
class NoSelvaranService : public common::ISelvaranAPIService
{
public:
    // Every method returns null; the class only fills a binding.
    std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> getConfig() override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncTask> saveConfig(common::UserDataResponse) override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int) override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<vantor::backend::SelvaranWorkerData>) override
    {
        return nullptr;
    }
};

} // namespace cardtest
