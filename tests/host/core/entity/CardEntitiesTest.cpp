// The card dialog's entities in SQLite: migration of an older file, relations read
// back after reopening, the seeded data, and the change-set JSON of the new types.
#include "host/client/services/LocalUsersAPIService.h"
#include "host/core/db/EnumDescriptions.h"
#include "host/core/entity/Entities.h"
#include "host/testing/seed/CardSeed.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cereal/archives/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace vantor;
using common::DataSet;
using common::Predicate;
using common::PredicateOperator;

namespace {

// This scans every entity of the type and returns the first whose name matches. It returns nullptr
// when none does.
template <typename E>
std::shared_ptr<E> byName(common::IEntityService& es, QString const& name)
{
    for (auto const& e : es.getAll<E>())
        if (e->getName() == name)
            return e;
    return nullptr;
}

std::shared_ptr<db::User> userNamed(common::IEntityService& es, QString const& last)
{
    // This looks up a single user by exact equality on the last name.
    return es.getOne<db::User>(Predicate(PredicateOperator::Equal, db::User::LastName, last));
}

// The card numbers are kept in the order the list gives them, so comparisons against them also
// check the order.
QStringList numbers(QList<std::shared_ptr<db::Card>> const& cards)
{
    QStringList out;
    for (auto const& card : cards)
        out << card->getNumber();
    return out;
}

// Each test gets its own temporary folder, so every test starts from a fresh database file.
class CardEntitiesTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath("host.sqlite"); }
    QTemporaryDir folder;
};

} // namespace

// A database file of the earlier schema (users without the new fields, no card tables)
// opens with its data kept; the new columns read as unset and can be written.
TEST_F(CardEntitiesTest, AnOlderDatabaseGainsTheNewColumnsAndKeepsItsData)
{
    {
        // A named connection keeps this raw setup apart from the one the entity service opens
        // later.
        auto db = QSqlDatabase::addDatabase("QSQLITE", "older");
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // This builds the users table in the older shape, without the PIN, email and handicap
        // columns.
        ASSERT_TRUE(q.exec("CREATE TABLE \"User\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"FirstName\" TEXT, "
                           "\"LastName\" TEXT, \"ExternalId\" TEXT, \"TaxNumber\" TEXT, \"IsActive\" INTEGER, "
                           "\"IsGuest\" INTEGER, \"IdentificationTypeId\" INTEGER, \"IdentityCardNumber\" TEXT)"));
        // The user is given the fixed id 7 so it can be found by id after migration.
        ASSERT_TRUE(q.exec("INSERT INTO \"User\" VALUES (7, 'Vera', 'Kovacs', 'X7', '8012', 1, 1, 2, 'ID-77')"));
        ASSERT_TRUE(q.exec("CREATE TABLE \"Selvaran_VisitorReasonCategory\" (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "\"Name\" TEXT, \"Code\" INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO \"Selvaran_VisitorReasonCategory\" VALUES (3, 'Meeting', 11)"));
        // This links user 7 to reason category 3 in the older relation table. The link must still
        // resolve after migration.
        ASSERT_TRUE(q.exec("CREATE TABLE \"Selvaran_VisitorReasonRelation\" (first_id INTEGER NOT NULL, "
                           "second_id INTEGER NOT NULL, PRIMARY KEY (first_id, second_id))"));
        ASSERT_TRUE(q.exec("INSERT INTO \"Selvaran_VisitorReasonRelation\" VALUES (7, 3)"));
        db.close();
    }
    // The connection is removed only after the scope has destroyed the QSqlDatabase object. Qt
    // expects no handle to be in use when a connection is removed.
    QSqlDatabase::removeDatabase("older");

    {
        // Opening through the entity service adds the new columns and tables while keeping the
        // existing rows.
        auto es = common::EntityService::open(path());
        auto vera = es->getById<db::User>(7);
        ASSERT_TRUE(vera);
        EXPECT_EQ(vera->getFirstName(), "Vera");
        EXPECT_EQ(vera->getTaxNumber(), "8012");
        EXPECT_TRUE(vera->getIsGuest());
        EXPECT_EQ(vera->getIdentificationTypeId(), 2);
        EXPECT_EQ(vera->getIdentityCardNumber(), "ID-77");
        // New columns read as unset on old rows: the PIN is a null string and the handicap flag is
        // false.
        EXPECT_TRUE(vera->getPIN().isNull());
        EXPECT_FALSE(vera->getIsHandicapped());
        ASSERT_TRUE(vera->getSelvaranVisitorReason());
        EXPECT_EQ(vera->getSelvaranVisitorReason()->getCode(), 11);
        // The guest type table, new in this schema, starts empty.
        EXPECT_TRUE(es->getAll<db::GuestType>().isEmpty());

        vera->setPIN("4711");
        vera->setEmail("vera@example.com");
        vera->save();
        // The card is created and saved before it is linked to the user, and the user is saved
        // again afterwards.
        auto visitorCard = es->create<db::Card>();
        visitorCard->setNumber("N-1");
        visitorCard->save();
        vera->addCard(visitorCard);
        vera->save();
    }
    // Opening again changes nothing more.
    auto es = common::EntityService::open(path());
    auto vera = es->getById<db::User>(7);
    EXPECT_EQ(vera->getPIN(), "4711");
    EXPECT_EQ(vera->getEmail(), "vera@example.com");
    EXPECT_EQ(numbers(vera->getCards()), QStringList{"N-1"});
    EXPECT_EQ(es->getAll<db::User>().size(), 1);
}

// The seeded people, read back from a reopened file: guest type, ticket rule with the
// remaining entries, company, cards, vehicle, escort, department and reason.
TEST_F(CardEntitiesTest, SeededRelationsSurviveReopening)
{
    {
        auto es = common::EntityService::open(path());
        // seed reports true when it fills the database and false on a later call, so seeding
        // happens only once.
        ASSERT_TRUE(host::CardSeed::seed(es));
        EXPECT_FALSE(host::CardSeed::seed(es)); // seeds once
    }
    auto es = common::EntityService::open(path());

    auto contractor = byName<db::GuestType>(*es, "Contractor");
    ASSERT_TRUE(contractor);
    EXPECT_EQ(contractor->getTicketRuleCount(), 3);
    // Counting with the None predicate matches no ticket rule, so the result is 0.
    EXPECT_EQ(contractor->getTicketRuleCount(common::ConstantPredicate::None), 0);
    // A null deleted time means the guest type is live. "Former partner" has one set, so it is
    // kept as a soft-deleted row.
    EXPECT_TRUE(contractor->getDeletedTime().isNull());
    EXPECT_TRUE(byName<db::GuestType>(*es, "Visitor")->getIsBuiltIn());
    EXPECT_FALSE(byName<db::GuestType>(*es, "Former partner")->getDeletedTime().isNull());
    QList<int> limits;
    for (auto const& rule : contractor->getTicketRules())
        limits << rule->getEntrylimit();
    EXPECT_EQ(limits, (QList<int>{10, 1, 5})); // id order, as stored
    EXPECT_EQ(contractor->getTicketRules().first()->getGuestType(), contractor);

    auto anna = userNamed(*es, "Kertesz");
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->getGuestType(), contractor);
    // The `<true>` form returns a pair: the linked rule, and the relation row holding that link's
    // own fields.
    auto rule = anna->getTicketRule<true>();
    ASSERT_TRUE(rule.first);
    EXPECT_EQ(rule.first->getEntrylimit(), 5);
    EXPECT_EQ(rule.second->getRemainingEntryCount(), 3);
    EXPECT_EQ(rule.second->getHistoricValidFrom(), QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    // The relation's last-entry time is unset for this seeded link.
    EXPECT_TRUE(rule.second->getLastEntry().isNull());
    EXPECT_EQ(anna->getMostRecentTicketRule(), rule.first);
    EXPECT_EQ(anna->getCompany()->getName(), "Northwind Logistics");
    EXPECT_EQ(anna->getEscortingUser(), userNamed(*es, "Szabo"));
    EXPECT_EQ(anna->getSelvaranVisitorReason()->getName(), "Meeting");
    EXPECT_EQ(anna->getIdentificationTypeId(), static_cast<int>(db::UserIdentificationTypeId::Passport));
    EXPECT_EQ(anna->getPIN().size(), 4);

    auto bence = userNamed(*es, QStringLiteral("Oláh"));
    EXPECT_EQ(bence->getTruck()->getLicensePlate(), "ABC123");
    EXPECT_EQ(bence->getTruck()->getUser(), bence);
    // A user with no ticket rule gets an empty pointer from getTicketRule.
    EXPECT_FALSE(bence->getTicketRule());

    auto szabo = userNamed(*es, "Szabo");
    EXPECT_FALSE(szabo->getIsGuest());
    // This order is not alphabetical, so the check also fixes the order in which getCards returns
    // a user's cards.
    EXPECT_EQ(numbers(szabo->getCards()), (QStringList{"E-3002", "E-3001", "Q-3003"}));
    EXPECT_EQ(szabo->getCards().first()->getCardType()->getName(), "Employee card");
    EXPECT_EQ(szabo->getCards().last()->getCardType()->getFunctionKind(), db::CardTypeFunction::Special);
    EXPECT_TRUE(szabo->getDepartment());

    // This temporary card belongs to no user.
    auto free = es->getOne<db::Card>(Predicate(PredicateOperator::Equal, db::Card::Number, QString("T-9001")));
    ASSERT_TRUE(free);
    EXPECT_FALSE(free->getUser());
    EXPECT_TRUE(free->getIsTemporary());
}

// Replacing and clearing the single-valued links; a card moves between users.
TEST_F(CardEntitiesTest, LinksAreReplacedClearedAndMoved)
{
    auto es = common::EntityService::open(path());
    ASSERT_TRUE(host::CardSeed::seed(es));
    auto anna = userNamed(*es, "Kertesz");
    auto bence = userNamed(*es, QStringLiteral("Oláh"));
    auto one = byName<db::TicketRule>(*es, "One entry");

    db::TicketRuleUsersRelation relation;
    relation.setRemainingEntryCount(1);
    // This replaces the existing link and stores the given relation fields, here a remaining count
    // of 1.
    anna->setOrReplaceTicketRule(one, relation);
    anna->removeCompany();
    anna->setOrReplaceGuestType(byName<db::GuestType>(*es, "Interview"));
    auto card = anna->getCards().first();
    // Adding the card to the other user takes it away from the first, so a card has at most one
    // owner.
    bence->addCard(card);
    // Both users are saved because the changes touch each of them.
    anna->save();
    bence->save();

    // A fresh service reads from the file, so these checks see what was stored rather than objects
    // held in memory.
    auto reopened = common::EntityService::open(path());
    auto a = userNamed(*reopened, "Kertesz");
    EXPECT_EQ(a->getTicketRule()->getName(), "One entry");
    EXPECT_EQ(a->getTicketRule<true>().second->getRemainingEntryCount(), 1);
    EXPECT_FALSE(a->getCompany());
    EXPECT_EQ(a->getGuestType()->getName(), "Interview");
    EXPECT_TRUE(a->getCards().isEmpty());
    EXPECT_EQ(numbers(userNamed(*reopened, QStringLiteral("Oláh"))->getCards()), QStringList{card->getNumber()});

    // Clearing the links and saving must leave both links empty after the next reopen.
    a->clearTicketRule();
    a->clearGuestType();
    a->save();
    auto again = common::EntityService::open(path());
    EXPECT_FALSE(userNamed(*again, "Kertesz")->getTicketRule());
    EXPECT_FALSE(userNamed(*again, "Kertesz")->getGuestType());
}

// The new entity and relation types travel in the change-set JSON and come back with
// their fields (a relation's date-time fields included).
TEST_F(CardEntitiesTest, ChangeSetJsonCarriesTheNewTypes)
{
    auto es = common::EntityService::open(path());
    ASSERT_TRUE(host::CardSeed::seed(es));
    auto anna = userNamed(*es, "Kertesz");
    auto rule = anna->getTicketRule<true>();
    auto card = anna->getCards().first();

    auto set = std::make_shared<DataSet>();
    set->addEntities(DataSet::EntitySet{anna, card, card->getCardType(), rule.first, anna->getGuestType(),
                                        anna->getCompany()});
    set->addRelations(DataSet::RelationSet{
        common::RelationWithKeys(rule.second, rule.first->getId(), anna->getId()),
        common::RelationWithKeys(std::make_shared<db::UserCardRelation>(), anna->getId(), card->getId())});

    std::ostringstream text;
    {
        // The archive is scoped so the JSON is complete before the text is searched.
        cereal::JSONOutputArchive archive(text);
        archive(cereal::make_nvp("dataSet", *set));
    }
    // The text must contain the relation type names, the company entity name and both relation and
    // entity field values.
    for (const char* part : {"\"TicketRuleUsersRelation\"", "\"UserCardRelation\"", "\"VisitorCompany\"",
                             "\"RemainingEntryCount\": 3", "\"Entrylimit\": 5", "\"PIN\""})
        EXPECT_NE(text.str().find(part), std::string::npos) << part;

    // The set is copied through JSON. The copy holds new objects that must carry field values
    // equal to the originals.
    auto copy = common::LocalUsersAPIService::copyThroughJson(set);
    auto users = copy->getEntities(db::EntityType::User);
    ASSERT_EQ(users.size(), 1);
    auto user = std::static_pointer_cast<db::User>(*users.begin());
    // The copy is a different object from the original user, but its field values are equal.
    EXPECT_NE(user, anna);
    EXPECT_EQ(user->fieldValues(), anna->fieldValues());
    auto links = copy->getRelations(db::RelationType::TicketRuleUsersRelation);
    ASSERT_EQ(links.size(), 1);
    auto link = std::static_pointer_cast<db::TicketRuleUsersRelation>(links.begin()->rel);
    EXPECT_EQ(link->getRemainingEntryCount(), 3);
    // A relation's date-time field survives the JSON copy.
    EXPECT_EQ(link->getHistoricValidFrom(), rule.second->getHistoricValidFrom());
    EXPECT_EQ(links.begin()->fId, rule.first->getId());
    EXPECT_EQ(copy->getRelations(db::RelationType::UserCardRelation).size(), 1);
    EXPECT_EQ(copy->getEntities(db::EntityType::CardType).size(), 1);
}

// Identification types: listed by value, not by position, each with a description and
// its name in JSON.
TEST(IdentificationTypes, ValuesDescriptionsAndNames)
{
    const auto values = db::getAllUserIdentificationTypeIdValues();
    QList<int> numbers;
    for (auto value : values) {
        numbers << static_cast<int>(value);
        EXPECT_FALSE(db::getDescription(value).isEmpty());
        EXPECT_EQ(db::stringToUserIdentificationTypeId(db::toString(value)), value);
    }
    // The values are not contiguous, since 4 to 6 are absent. So the list gives the defined values
    // rather than every position up to the largest one.
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 7}));
    EXPECT_EQ(db::getDescription(db::UserIdentificationTypeId::Passport), "Passport");
    EXPECT_EQ(db::toString(db::UserIdentificationTypeId::ResidencePermit), "ResidencePermit");
    // The number 5 is not a defined value, so it has no description and no name.
    EXPECT_TRUE(db::getDescription(static_cast<db::UserIdentificationTypeId>(5)).isEmpty());
    EXPECT_TRUE(db::toString(static_cast<db::UserIdentificationTypeId>(5)).isEmpty());
}
