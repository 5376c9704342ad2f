/*
 * Checks that FilterEntityChanges is registered under its fully qualified name in all four DTO
 * serializer maps and in Qt's metatype system. It then serializes one filter inside a QVariant and
 * reads it back. The door entity, the deleted user ids and the unlinked relation are each checked
 * after the round trip.
 */
#include "registry/contract/FilterEntityChanges.h"
#include "host/core/entity/Entities.h"
#include "host/core/serialization/DTOSerializers.h"

#include <gtest/gtest.h>

using namespace vantor;
using common::FilterEntityChanges;

namespace {

TEST(ContractRegistrationsTest, FilterEntityChangesTravelsInVariants)
{
    const std::string key = "vantor::common::FilterEntityChanges";
    // The loop runs over a single map; the other three maps are checked one by one below.
    for (auto* map : {&vexo::serialization::DTOSerializers::qserializers})
        ASSERT_EQ(map->count(key), 1u);
    EXPECT_EQ(vexo::serialization::DTOSerializers::serializers.count(key), 1u);
    EXPECT_EQ(vexo::serialization::DTOSerializers::deserializers.count(key), 1u);
    EXPECT_EQ(vexo::serialization::DTOSerializers::qdeserializers.count(key), 1u);
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<FilterEntityChanges>()), key.c_str());

    FilterEntityChanges filter;
    filter.dataset_ = std::make_shared<common::DataSet>();
    auto door = std::make_shared<db::Door>();
    door->setId(4);
    filter.dataset_->addEntities(common::DataSet::EntitySet{door});
    filter.deletedEntities_.insert(db::EntityType::User, {3, 5});
    filter.relationChanges_.insert(common::RelationChange::Unlinked,
                                   {common::RelationWithKeys(std::make_shared<db::DoorReaderRelation>(), 4, 9)});

    const QString text = vexo::serialization::serialize(QVariant::fromValue(filter), QStringLiteral("filter"));
    // The text names the concrete type, which lets deserialize<QVariant> rebuild a
    // FilterEntityChanges rather than a plain variant.
    EXPECT_TRUE(text.contains(QStringLiteral("\"type\": \"vantor::common::FilterEntityChanges\""))) << text.toStdString();
    const QVariant back = vexo::serialization::deserialize<QVariant>(text, QStringLiteral("filter"));
    ASSERT_EQ(back.userType(), qMetaTypeId<FilterEntityChanges>());
    const auto read = back.value<FilterEntityChanges>();
    ASSERT_TRUE(read.dataset_);
    EXPECT_EQ(read.dataset_->getEntities(db::EntityType::Door).size(), 1);
    // The deleted ids come back as the same set {3, 5} under the User key.
    EXPECT_EQ(read.deletedEntities_.value(db::EntityType::User), (QSet<int>{3, 5}));
    ASSERT_EQ(read.relationChanges_.value(common::RelationChange::Unlinked).size(), 1);
    EXPECT_EQ(read.relationChanges_.value(common::RelationChange::Unlinked).first().sId, 9);
}

} // namespace
