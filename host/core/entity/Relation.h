#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"
#include "host/core/entity/EntityField.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace cereal {
class JSONOutputArchive;
class JSONInputArchive;
} // namespace cereal

namespace vantor {
namespace db {

// A link between two entities (first end, second end) of one relation type, with the
// relation's own fields. A value object: it does not know the ids of its ends
// (vantor::common::RelationWithKeys carries those).
class Relation
{
public:
    explicit Relation(int fieldCount);
    virtual ~Relation();

    virtual RelationType getRelationType() const = 0;
    virtual QString getTypeName() const = 0;
    virtual FieldList const& getFields() const = 0;
    virtual EntityType getFirstEntityType() const = 0;
    virtual EntityType getSecondEntityType() const = 0;
    virtual std::shared_ptr<Relation> cloneRelation() const = 0;

    QVariant fieldValue(int index) const;
    void setFieldValue(int index, QVariant const& value);
    QVariant fieldValue(QString const& name) const;
    bool setFieldValue(QString const& name, QVariant const& value);
    QVector<QVariant> fieldValues() const { return values_; }

    // A relation marked deleted asks the change-set saver to remove the link.
    bool isDeleted() const { return deleted_; }
    void setDeleted(bool deleted) { deleted_ = deleted; }

    // The relation's own JSON members: "deleted" (only when marked), then every field
    // under its name (null when unset). Reading skips unknown members.
    void save(cereal::JSONOutputArchive& archive) const;
    void load(cereal::JSONInputArchive& archive);

    // Same type, same field values, same deleted mark.
    bool operator==(Relation const& other) const;
    bool operator!=(Relation const& other) const { return !(*this == other); }

private:
    QVector<QVariant> values_;
    bool deleted_ = false;
};

using RelationPtr = std::shared_ptr<Relation>;

} // namespace db
} // namespace vantor

#define VANTOR_RELATION_FIELD_INDEX(name, type) name##Index,
#define VANTOR_RELATION_FIELD_INFO(name, type) ::vantor::db::FieldInfo{#name, qMetaTypeId<type>()},
#define VANTOR_RELATION_FIELD_ACCESSORS(name, type)                                                \
    type get##name() const { return fieldValue(name##Index).value<type>(); }                        \
    void set##name(type const& v) { setFieldValue(name##Index, QVariant::fromValue(v)); }

// The common body of a relation class: type, name, ends, field list and accessors.
// uniqueFirst: a first end has at most one link; uniqueSecond: a second end has at most one.
#define VANTOR_RELATION_BODY(Class, First, Second, UniqueFirst, UniqueSecond, FIELDS)             \
public:                                                                                            \
    enum FieldIndex : int { FIELDS(VANTOR_RELATION_FIELD_INDEX) FieldCount };                      \
    static constexpr const char* typeName = #Class;                                                \
    static constexpr ::vantor::db::RelationType staticRelationType = ::vantor::db::RelationType::Class; \
    static constexpr ::vantor::db::EntityType firstEntityType = ::vantor::db::EntityType::First;   \
    static constexpr ::vantor::db::EntityType secondEntityType = ::vantor::db::EntityType::Second; \
    static constexpr bool uniqueFirst = UniqueFirst;                                               \
    static constexpr bool uniqueSecond = UniqueSecond;                                             \
    static ::vantor::db::FieldList const& fieldList()                                              \
    {                                                                                              \
        static const ::vantor::db::FieldList list{FIELDS(VANTOR_RELATION_FIELD_INFO)};             \
        return list;                                                                               \
    }                                                                                              \
    Class() : ::vantor::db::Relation(FieldCount) {}                                                \
    ::vantor::db::RelationType getRelationType() const override { return staticRelationType; }     \
    QString getTypeName() const override { return QString::fromLatin1(typeName); }                \
    ::vantor::db::FieldList const& getFields() const override { return fieldList(); }              \
    ::vantor::db::EntityType getFirstEntityType() const override { return firstEntityType; }       \
    ::vantor::db::EntityType getSecondEntityType() const override { return secondEntityType; }     \
    std::shared_ptr<::vantor::db::Relation> cloneRelation() const override                         \
    {                                                                                              \
        return std::make_shared<Class>(*this);                                                     \
    }                                                                                              \
    FIELDS(VANTOR_RELATION_FIELD_ACCESSORS)

#define VANTOR_NO_FIELDS(F)
