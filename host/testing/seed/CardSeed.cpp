/*
 * Fills an entity store with the sample data of the card-publishing dialog in one transaction,
 * unless guest types already exist. Card types and ticket rules are created first and kept in maps
 * keyed by name. Small lambdas then create cards, users and rule links that look entries up in
 * those maps. Departments and visitor-reason categories already in the store are reused, so the
 * seed can follow DemoSeed's data; a small set is created only when there are none.
 */
#include "host/testing/seed/CardSeed.h"

#include "host/core/db/DatabaseEnums.h"
#include "host/core/entity/Entities.h"
#include "host/core/helpers/UserHelper.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/TransactionLock.h"

#include <QDateTime>
#include <QMap>

namespace vantor {
namespace host {

namespace {

// Creates an entity of type E, names it and saves it at once; callers that set more fields save it
// again.
template <typename E>
std::shared_ptr<E> named(common::IEntityService& entities, QString const& name)
{
    auto entity = entities.createInitialized<E>();
    entity->setName(name);
    entity->save();
    return entity;
}

// A name as e-mail addresses take it: lower case, accents dropped.
QString ascii(QString const& name)
{
    QString out;
    // Decomposition splits an accented letter into its base letter and a combining mark above 127,
    // so only the base is kept: "é" becomes "e". A character with no ASCII base, such as a
    // non-Latin letter, is dropped entirely.
    for (QChar c : name.normalized(QString::NormalizationForm_D).toLower())
        if (c.unicode() < 128)
            out += c;
    return out;
}

// One input of the person lambda: the names build the display name and e-mail address, and guest
// sets the user's guest flag.
struct Person {
    QString first;
    QString last;
    bool guest;
};

} // namespace

bool CardSeed::seed(std::shared_ptr<common::IEntityService> const& service)
{
    auto& entities = *service;
    // A single existing guest type is enough to return false before anything is written.
    if (!entities.getAll(db::EntityType::GuestType).isEmpty())
        return false;
    // The lock is taken before the first write, and allowCommit() is its last call, so any
    // exception on the way skips it.
    common::TransactionLock transaction(service);

    QMap<QString, std::shared_ptr<db::CardType>> cardTypes;
    const QList<QPair<QString, db::CardTypeFunction>> typeRows{
        {QStringLiteral("Employee card"), db::CardTypeFunction::Default},
        {QStringLiteral("Visitor card"), db::CardTypeFunction::Default},
        {QStringLiteral("Temporary card"), db::CardTypeFunction::Custom},
        {QStringLiteral("QR code"), db::CardTypeFunction::Special}};
    // Each type is stored under its display name, which the card lambda uses as its key; the
    // function enum is stored as its int value.
    for (auto const& row : typeRows) {
        auto type = entities.createInitialized<db::CardType>();
        type->setName(row.first);
        type->setFunction(static_cast<int>(row.second));
        type->save();
        cardTypes.insert(row.first, type);
    }
    // Creates and saves one card of the named type. A name missing from cardTypes gives a null
    // type, because QMap::value returns a default-constructed pointer.
    auto card = [&](QString const& number, QString const& type, bool temporary = false) {
        auto c = entities.createInitialized<db::Card>();
        c->setNumber(number);
        c->setIsTemporary(temporary);
        c->setValidFrom(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        c->setCardType(cardTypes.value(type));
        c->save();
        return c;
    };
    // Free cards for the card selector.
    card(QStringLiteral("T-9001"), QStringLiteral("Temporary card"), true);
    card(QStringLiteral("T-9002"), QStringLiteral("Temporary card"), true);
    card(QStringLiteral("V-9100"), QStringLiteral("Visitor card"));

    // Rules are keyed as guest-type name, slash, rule name, for example "Contractor/Five entries",
    // so holdRule can find one type's rule even when rule names repeat across types.
    QMap<QString, std::shared_ptr<db::TicketRule>> rules;
    // Saves the guest type, then creates one named rule per row with its entry limit and attaches
    // it. The type is saved again so the attachments are stored.
    auto guestType = [&](QString const& name, bool builtIn, QList<QPair<QString, int>> const& ruleRows) {
        auto type = entities.createInitialized<db::GuestType>();
        type->setName(name);
        type->setIsBuiltIn(builtIn);
        type->save();
        for (auto const& row : ruleRows) {
            auto rule = named<db::TicketRule>(entities, row.first);
            rule->setEntrylimit(row.second);
            rule->save();
            type->addTicketRule(rule);
            rules.insert(name + QLatin1Char('/') + row.first, rule);
        }
        type->save();
        return type;
    };
    auto visitor = guestType(QStringLiteral("Visitor"), true, {});
    auto contractor = guestType(QStringLiteral("Contractor"), false,
                                {{QStringLiteral("Ten entries"), 10},
                                 {QStringLiteral("One entry"), 1},
                                 {QStringLiteral("Five entries"), 5}});
    auto delivery = guestType(QStringLiteral("Delivery"), false, {{QStringLiteral("Single delivery"), 1}});
    guestType(QStringLiteral("Interview"), false, {});
    // This type is created like the others and is then marked deleted by a deletion time, which
    // gives the dialog a retired type that still has a rule.
    auto retired = guestType(QStringLiteral("Former partner"), false, {{QStringLiteral("Partner pass"), 20}});
    retired->setDeletedAt(QDateTime(QDate(2025, 6, 30), QTime(12, 0)));
    retired->save();

    QMap<QString, std::shared_ptr<db::VisitorCompany>> companies;
    for (auto const& name : {QStringLiteral("Northwind Logistics"), QStringLiteral("Blue Harbor Ltd"),
                             QStringLiteral("Acme Services")})
        companies.insert(name, named<db::VisitorCompany>(entities, name));

    // Departments already in the store are used as returned. The created set only fills an empty
    // store, so the list is never empty for the workers below.
    auto departments = entities.getAll<db::Department>();
    if (departments.isEmpty())
        for (auto const& name : {QStringLiteral("Security"), QStringLiteral("Logistics"), QStringLiteral("Administration")})
            departments << named<db::Department>(entities, name);

    auto categories = entities.getAll<db::Selvaran_VisitorReasonCategory>();
    if (categories.isEmpty()) {
        const QList<QPair<QString, int>> rows{{QStringLiteral("Meeting"), 1},
                                              {QStringLiteral("Delivery"), 2},
                                              {QStringLiteral("Maintenance"), 3},
                                              {QStringLiteral("Job interview"), 4}};
        for (auto const& row : rows) {
            auto category = named<db::Selvaran_VisitorReasonCategory>(entities, row.first);
            category->setCode(row.second);
            category->save();
            categories << category;
        }
    }
    // Access groups are never created here; the first worker gets one only if the store has any.
    auto accessGroups = entities.getAll<db::AccessGroup>();

    // Builds an active user with a generated PIN and an ASCII-only e-mail address but does not
    // save it; callers save after setting their own fields.
    auto person = [&](Person const& p) {
        auto user = entities.createInitialized<db::User>();
        user->setFirstName(p.first);
        user->setLastName(p.last);
        user->setDisplayName(p.first + QLatin1Char(' ') + p.last);
        user->setIsGuest(p.guest);
        user->setIsActive(true);
        user->setPIN(common::UserHelper::generatePIN(4));
        user->setEmail(ascii(p.first) + QLatin1Char('.') + ascii(p.last) + QStringLiteral("@example.com"));
        return user;
    };
    // Links the user to the rule with a remaining entry count that may be below the rule's limit.
    // For example, the first guest holds 3 of the five-entry rule.
    auto holdRule = [](std::shared_ptr<db::User> const& user, std::shared_ptr<db::TicketRule> const& rule, int remaining) {
        db::TicketRuleUsersRelation relation;
        relation.setRemainingEntryCount(remaining);
        relation.setHistoricValidFrom(QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
        user->setOrReplaceTicketRule(rule, relation);
    };

    // Workers holding cards: temporary cards replace theirs.
    auto worker = person({QStringLiteral("David"), QStringLiteral("Szabo"), false});
    worker->setJobTitle(QStringLiteral("Security officer"));
    worker->setPhone(QStringLiteral("+36 1 555 0101"));
    worker->setDepartment(departments.first());
    if (!accessGroups.isEmpty())
        worker->setAccessGroup(accessGroups.first());
    // The worker is saved before its cards are added and saved again afterwards so the cards are
    // stored with it. Holding three cards makes it a candidate whose cards a temporary card
    // replaces.
    worker->save();
    worker->addCard(card(QStringLiteral("E-3002"), QStringLiteral("Employee card")));
    worker->addCard(card(QStringLiteral("E-3001"), QStringLiteral("Employee card")));
    worker->addCard(card(QStringLiteral("Q-3003"), QStringLiteral("QR code")));
    worker->save();
    auto second = person({QStringLiteral("Judit"), QStringLiteral("Lakatos"), false});
    second->setJobTitle(QStringLiteral("Dispatcher"));
    // Takes the second department when there are two or more, and falls back to the first
    // otherwise.
    second->setDepartment(departments.size() > 1 ? departments.at(1) : departments.first());
    second->save();
    second->addCard(card(QStringLiteral("E-3010"), QStringLiteral("Employee card")));
    second->save();

    // Guests.
    auto anna = person({QStringLiteral("Anna"), QStringLiteral("Kertesz"), true});
    anna->setPhone(QStringLiteral("+36 30 555 0102"));
    anna->setIdentificationTypeId(static_cast<int>(db::UserIdentificationTypeId::Passport));
    anna->setIdentityCardNumber(QStringLiteral("PA1234567"));
    anna->setAddress(QStringLiteral("1 Harbour Street, Budapest"));
    // The escort is referenced by the first worker's id, which exists because that worker was
    // saved above.
    anna->setEscortingUserId(worker->getId());
    // Each guest is saved once before the guest type, rules, company and cards are set, and once
    // more at the end to store them.
    anna->save();
    anna->setGuestType(contractor);
    holdRule(anna, rules.value(QStringLiteral("Contractor/Five entries")), 3);
    anna->setOrReplaceCompany(companies.value(QStringLiteral("Northwind Logistics")));
    anna->setSelvaranVisitorReason(categories.first());
    anna->addCard(card(QStringLiteral("A-1001"), QStringLiteral("Visitor card")));
    anna->save();

    auto bence = person({QStringLiteral("Tamás"), QStringLiteral("Oláh"), true});
    bence->setIdentificationTypeId(static_cast<int>(db::UserIdentificationTypeId::IdentityCard));
    bence->setIdentityCardNumber(QStringLiteral("123456AB"));
    bence->save();
    bence->setGuestType(visitor);
    bence->setOrReplaceCompany(companies.value(QStringLiteral("Blue Harbor Ltd")));
    auto truck = entities.createInitialized<db::Truck_Truck>();
    truck->setLicensePlate(QStringLiteral("ABC123"));
    truck->save();
    bence->setOrReplaceTruck(truck);
    bence->save();

    auto csilla = person({QStringLiteral("Zsófia"), QStringLiteral("Simon"), true});
    csilla->setIdentificationTypeId(static_cast<int>(db::UserIdentificationTypeId::DrivingLicence));
    csilla->setIdentityCardNumber(QStringLiteral("DL998877"));
    csilla->setIsHandicapped(true);
    csilla->save();
    csilla->setGuestType(delivery);
    holdRule(csilla, rules.value(QStringLiteral("Delivery/Single delivery")), 1);
    csilla->setOrReplaceCompany(companies.value(QStringLiteral("Acme Services")));
    // With a single category this guest gets no visitor reason; with more it gets the second one.
    if (categories.size() > 1)
        csilla->setSelvaranVisitorReason(categories.at(1));
    csilla->addCard(card(QStringLiteral("V-2002"), QStringLiteral("Visitor card")));
    csilla->addCard(card(QStringLiteral("V-2001"), QStringLiteral("Visitor card")));
    csilla->save();

    transaction.allowCommit();
    return true;
}

} // namespace host
} // namespace vantor
