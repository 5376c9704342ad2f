/*
 * Serves the edit-visitor dialog's load and save as tasks made by the async task service, each
 * running a lambda on the shared entity service. The load gathers every entity of the dialog's
 * types, cuts users, cards and vehicles down to one user when an id is given, and then adds only
 * the relations whose two ends are both in the set. The save checks the users, attaches the photo
 * and activation, stores the change set in a fixed type order inside a transaction lock, and
 * returns the saved users' ids. The request methods hand the own methods to the backend context's
 * call, keyed by the plug-in method's type id.
 */
#include "host/client/users/UsersAPIService.h"

#include "host/client/services/LocalUploadAPIService.h"
#include "host/client/services/LocalUploadFileService.h"
#include "host/core/entity/EntityCatalog.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/TransactionLock.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QDebug>
#include <QUuid>

#include <stdexcept>

namespace vantor {
namespace common {

using Optional = std::experimental::optional<int>;
using OptionalBytes = std::experimental::optional<QByteArray>;

UsersAPIService::UsersAPIService(std::shared_ptr<IEntityService> entityService,
                                 std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                 std::shared_ptr<BackendContext> context)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService)), context_(std::move(context))
{
}

namespace {

// What the edit-visitor dialog shows: every entity of these types (for one user's
// dialog, that user only) ...
const QList<db::EntityType> dialogEntityTypes{
    db::EntityType::User,       db::EntityType::GuestType,   db::EntityType::TicketRule,
    db::EntityType::CardType,   db::EntityType::Card,        db::EntityType::VisitorCompany,
    db::EntityType::Department, db::EntityType::AccessGroup, db::EntityType::Truck_Truck};

// ... with these relations between them; the relations the dialog's save stores.
const QList<db::RelationType> dialogRelationTypes{
    db::RelationType::GuestTypeTicketRulesRelation, db::RelationType::CardTypeCardsRelation,
    db::RelationType::UserCardRelation,             db::RelationType::GuestTypeUsersRelation,
    db::RelationType::TicketRuleUsersRelation,      db::RelationType::VisitorCompanyUsersRelation,
    db::RelationType::DepartmentUsersRelation,      db::RelationType::AccessGroupUsersRelation,
    db::RelationType::UserTruckRelation};

// Entities the save creates or updates, in an order that stores every end of a
// relation before the relation.
const QList<db::EntityType> savedEntityTypes{db::EntityType::VisitorCompany, db::EntityType::Truck_Truck,
                                             db::EntityType::Card, db::EntityType::User};

} // namespace

std::shared_ptr<IUsersAPIService::DataFunction> UsersAPIService::getDataForEditVisitorDialog(Optional userId,
                                                                                            CallerContext)
{
    // The lambda captures this copy of the shared pointer rather than this, so the running task
    // holds its own reference to the entity service.
    auto entities = entityService_;
    // createFunction wraps the lambda into a DataFunction; the lambda gets that same function
    // object and reports its result through setResult.
    return taskService_->createFunction<std::shared_ptr<DataSet>>(
        std::function<void(std::shared_ptr<DataFunction>)>([entities, userId](std::shared_ptr<DataFunction> function) {
            auto data = std::make_shared<DataSet>();
            // Entities are collected per type first, so the one-user branch can replace single
            // lists before anything goes into the DataSet.
            QMap<db::EntityType, QList<db::EntityPtr>> loaded;
            for (auto type : dialogEntityTypes)
                loaded[type] = entities->getAll(type);
            // With an id, only the user, card and vehicle lists change; companies, departments,
            // groups, card types, guest types and ticket rules stay complete so the dialog can
            // still offer all of them.
            if (userId) {
                // One user: that user, the user's cards and vehicle, and the free cards
                // (never another user's card, which would look free without its owner).
                auto user = entities->getById<db::User>(*userId);
                // An unknown id leaves an empty user list, and then the vehicle list is empty too.
                loaded[db::EntityType::User] = user ? QList<db::EntityPtr>{user} : QList<db::EntityPtr>();
                QList<db::EntityPtr> cards;
                for (auto const& entity : loaded.value(db::EntityType::Card)) {
                    auto owner = std::static_pointer_cast<db::Card>(entity)->getUser();
                    // owner == user compares the shared pointers, that is the objects' addresses,
                    // not their ids; with no user found only ownerless cards pass.
                    if (!owner || owner == user)
                        cards << entity;
                }
                loaded[db::EntityType::Card] = cards;
                auto truck = user ? user->getTruck() : nullptr;
                loaded[db::EntityType::Truck_Truck] = truck ? QList<db::EntityPtr>{truck} : QList<db::EntityPtr>();
            }
            // Holds a (type, id) pair for each entity put in the set; the relation pass checks the
            // far end of each link against it, so a link to a card filtered out above is dropped.
            QSet<QPair<int, int>> present;
            for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
                DataSet::EntitySet set;
                for (auto const& entity : it.value()) {
                    set.insert(entity);
                    present.insert(qMakePair(static_cast<int>(it.key()), entity->getId()));
                }
                // Types left with no entities are not added to the DataSet at all.
                if (!set.isEmpty())
                    data->addEntities(DataSet::EntityMap{{it.key(), set}});
            }
            // The links between the entities in the set.
            for (auto type : dialogRelationTypes) {
                // The catalog's relation info names the relation's first and second entity types;
                // links are searched from every loaded entity of the first type.
                auto info = db::EntityCatalog::relationClass(type);
                DataSet::RelationSet links;
                // Each row from getRelated holds the related entity in first and the relation
                // object in second; the near end is in the set by construction, the far end is
                // checked through present.
                for (auto const& first : loaded.value(info->firstType))
                    for (auto const& row : entities->getRelated(type, info->firstType, first->getId(), true))
                        if (present.contains(qMakePair(static_cast<int>(info->secondType), row.first->getId())))
                            links.insert(RelationWithKeys(row.second, first->getId(), row.first->getId()));
                // Relation types with no surviving link are left out of the DataSet, as with empty
                // entity types.
                if (!links.isEmpty())
                    data->addRelations(DataSet::RelationMap{{type, links}});
            }
            // The DataSet is delivered only after every entity and relation has been added.
            function->setResult(data);
        }));
}

std::shared_ptr<IUsersAPIService::SaveFunction>
UsersAPIService::saveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, OptionalBytes photo,
                                              bool sendWelcomeEmail, QString, CallerContext, int, bool,
                                              bool uploadImmediately, bool activateUser)
{
    auto entities = entityService_;
    return taskService_->createFunction<SaveResult>(std::function<void(std::shared_ptr<SaveFunction>)>(
        [entities, changes, photo, sendWelcomeEmail, uploadImmediately,
         activateUser](std::shared_ptr<SaveFunction> function) {
            // A null change set throws before any transaction lock is taken.
            if (!changes)
                throw std::runtime_error("No changes to save.");
            // The lock covers the rest of the lambda; allowCommit is called last, so it is reached
            // only when every step before it has run without throwing.
            TransactionLock transaction(entities);
            QList<std::shared_ptr<db::User>> users;
            // Deleted users are skipped for the checks, the photo and activation; for the others a
            // last name of only spaces counts as empty, so "  " fails while " Lee " passes.
            for (auto const& entity : changes->getEntities(db::EntityType::User)) {
                auto user = std::static_pointer_cast<db::User>(entity);
                if (user->isDeleted())
                    continue;
                if (user->getLastName().trimmed().isEmpty())
                    throw std::runtime_error("A user needs a last name.");
                users << user;
            }
            // The photo belongs to the dialog's one user.
            if (photo && !photo->isEmpty()) {
                // A photo with no remaining user (for example only deletions) or with two users
                // throws before anything is stored.
                if (users.size() != 1)
                    throw std::runtime_error("A photo is saved with exactly one user.");
                // The photo is stored through the upload file service on the same entity service,
                // and its id, without braces, is set on the user object held by the change set, so
                // the save below writes it with the user.
                const QUuid id = LocalUploadFileService::store(*entities, *photo, QStringLiteral("photo"));
                users.first()->setPhotoId(id.toString(QUuid::WithoutBraces));
            }
            // Activation changes the same user objects before the save, so it is stored along with
            // the other changes.
            if (activateUser)
                for (auto const& user : users)
                    user->setIsActive(true);
            // Users and what hangs on them are created and updated here, never deleted.
            const int createOrUpdate = DataSet::AllowedOperations::Create | DataSet::AllowedOperations::Update;
            auto saver = changes->getSaver(entities);
            saver.entities(savedEntityTypes, createOrUpdate);
            saver.relations(dialogRelationTypes);
            saver.save();
            // The ids are read after save(), so a user the save created is listed with the id it
            // has at that point; the pair's second value is always true here.
            SaveResult result(QSet<int>(), true);
            for (auto const& user : users)
                result.first.insert(user->getId());
            // The ids are queued for upload inside the same transaction, before allowCommit.
            if (uploadImmediately)
                LocalUploadAPIService::queue(*entities, result.first.values());
            // A welcome e-mail request is only written to the log here, one line for each saved
            // user id.
            if (sendWelcomeEmail)
                for (int id : result.first)
                    qInfo() << "Welcome e-mail requested for the user" << id;
            // The result is set before allowCommit; both are reached only when every check and the
            // save ran without throwing.
            function->setResult(result);
            transaction.allowCommit();
        }));
}

// The own method is wrapped in a std::function whose lambda captures this, so when the context
// chooses it, it runs on this service object.
std::shared_ptr<IUsersAPIService::DataFunction> UsersAPIService::requestDataForEditVisitorDialog(Optional userId,
                                                                                                CallerContext context)
{
    std::function<std::shared_ptr<DataFunction>(Optional, CallerContext)> own =
        [this](Optional id, CallerContext caller) { return getDataForEditVisitorDialog(id, caller); };
    // The method type's typeid is the key the backend context uses to look up a replacement for
    // this call.
    return context_->call(typeid(UsersAPIService_GetDataForEditVisitorDialog), own, userId, std::move(context));
}

std::shared_ptr<IUsersAPIService::SaveFunction>
UsersAPIService::requestSaveDataForEditVisitorDialog(std::shared_ptr<DataSet> changes, OptionalBytes photo,
                                                     bool sendWelcomeEmail, QString cardNumber, CallerContext context,
                                                     int companyId, bool publishCard, bool uploadImmediately,
                                                     bool activateUser)
{
    // The save is passed the same way, with all nine arguments forwarded unchanged to whichever
    // method the context runs.
    std::function<std::shared_ptr<SaveFunction>(std::shared_ptr<DataSet>, OptionalBytes, bool, QString, CallerContext,
                                                int, bool, bool, bool)>
        own = [this](std::shared_ptr<DataSet> c, OptionalBytes p, bool s, QString n, CallerContext x, int i, bool b,
                     bool u, bool a) { return saveDataForEditVisitorDialog(c, p, s, n, x, i, b, u, a); };
    return context_->call(typeid(UsersAPIService_SaveDataForEditVisitorDialog), own, std::move(changes),
                          std::move(photo), sendWelcomeEmail, std::move(cardNumber), std::move(context), companyId,
                          publishCard, uploadImmediately, activateUser);
}

} // namespace common
} // namespace vantor
