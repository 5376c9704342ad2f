/*
 * Converts entities and relations to and from change-set JSON. Writing goes through Entity::save
 * and Relation::save, which emit an optional id, a "deleted" flag only when set, and then every
 * field through writeField. Reading starts in loadFrame, which resolves the class name against the
 * catalog list of the expected kind, then either creates a new object and reads its "data" members
 * through loadMembers, or returns an object already read. Every object read is stored in the
 * archive under its pointer id, wrapped in Remembered with its kind. Later references are only
 * resolved to an object of that same kind.
 */
#include "host/core/entity/EntityJson.h"

#include "host/core/entity/EntityCatalog.h"
#include "host/core/serialization/JsonCursor.h"

#include <cereal/types/polymorphic.hpp>

#include <QDateTime>
#include <QMetaType>

#include <cstring>

namespace vantor {
namespace db {
namespace json {

namespace {

// Set on a class id or pointer id the first time it appears. Only then do the name or the object's
// data follow; later frames carry the bare id.
constexpr std::uint32_t kNewBit = 0x80000000u;   // first appearance of an id
// A class id with this bit set is refused, with the same exception text cereal gives for a type it
// cannot construct.
constexpr std::uint32_t kExactBit = 0x40000000u; // the declared type itself

// What the archive keeps under a pointer id read here. A shared pointer with this
// deleter type is recognised with std::get_deleter, so an id that something else
// registered is never taken for one of ours.
struct Remembered {
    // Checked on every lookup, so an id that names a relation cannot be returned where an entity
    // is asked for.
    PointerKind kind;
    // Keeps the object alive for later frames that refer to it by id.
    std::shared_ptr<void> object;
};
// Its type is the tag that rememberedPointer looks for. Deleting the wrapper releases its
// reference to the object.
struct RememberedDeleter {
    void operator()(Remembered* remembered) const { delete remembered; }
};

// Wording for error messages. The final return covers a value outside the enum.
char const* kindName(PointerKind kind)
{
    switch (kind) {
    case PointerKind::Entity:
        return "an entity";
    case PointerKind::Relation:
        return "a relation";
    case PointerKind::DataSet:
        return "a data set";
    }
    return "an object";
}

// An invalid value and an invalid date-time are written as JSON null. Int and bool become JSON
// numbers and booleans, and a date-time becomes ISO text with milliseconds. Any other type is
// written as its toString text.
void writeField(cereal::JSONOutputArchive& archive, char const* name, int metaType, QVariant const& value)
{
    if (!value.isValid()) {
        archive(cereal::make_nvp(name, nullptr));
        return;
    }
    switch (metaType) {
    case QMetaType::Int:
        archive(cereal::make_nvp(name, value.toInt()));
        break;
    case QMetaType::Bool:
        archive(cereal::make_nvp(name, value.toBool()));
        break;
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            archive(cereal::make_nvp(name, nullptr));
        else
            archive(cereal::make_nvp(name, dateTime.toString(Qt::ISODateWithMs).toStdString()));
        break;
    }
    default:
        archive(cereal::make_nvp(name, value.toString().toStdString()));
        break;
    }
}

// The reverse of writeField. A date-time tries the millisecond form first, then plain ISO, so text
// without milliseconds still reads. Text that neither form parses yields an invalid QVariant
// instead of an exception.
QVariant readTyped(cereal::JSONInputArchive& archive, int metaType)
{
    switch (metaType) {
    case QMetaType::Int: {
        int number = 0;
        archive.loadValue(number);
        return number;
    }
    case QMetaType::Bool: {
        bool flag = false;
        archive.loadValue(flag);
        return flag;
    }
    case QMetaType::QDateTime: {
        std::string text;
        archive.loadValue(text);
        const QString string = QString::fromStdString(text);
        QDateTime dateTime = QDateTime::fromString(string, Qt::ISODateWithMs);
        if (!dateTime.isValid())
            dateTime = QDateTime::fromString(string, Qt::ISODate);
        return dateTime.isValid() ? QVariant(dateTime) : QVariant();
    }
    default: {
        std::string text;
        archive.loadValue(text);
        return QString::fromStdString(text);
    }
    }
}

// A field's value: its type, or null for an unset value. A value of another kind
// fails with the typed reader's exception.
QVariant readField(cereal::JSONInputArchive& archive, int metaType)
{
    // Null is checked first because the typed loaders expect a value of their own kind. The skip
    // moves the archive past the null member.
    if (vexo::serialization::currentJsonValue(archive).IsNull()) {
        vexo::serialization::skipJsonValue(archive);
        return QVariant();
    }
    return readTyped(archive, metaType);
}

// Reads the members of an entity's or relation's "data" object.
template <bool WithId, typename Target>
void loadMembers(cereal::JSONInputArchive& archive, Target& target, FieldList const& fields)
{
    // Walks the members by name until getNodeName returns null at the end of the object, so their
    // order is free. For example, {"id":5,"Name":"x","Extra":1} calls setId(5) and sets Name, and
    // Extra is skipped. Fields that are absent keep their current values.
    while (char const* memberName = archive.getNodeName()) {
        if constexpr (WithId) {
            if (std::strcmp(memberName, "id") == 0) {
                int id = 0;
                archive.loadValue(id);
                target.setId(id);
                continue;
            }
        }
        if (std::strcmp(memberName, "deleted") == 0) {
            bool deleted = false;
            archive.loadValue(deleted);
            target.setDeleted(deleted);
            continue;
        }
        // Linear search by name through the class's field list, whose position is the index
        // setFieldValue takes.
        int index = -1;
        for (int i = 0; i < int(fields.size()); ++i) {
            if (std::strcmp(fields[i].name, memberName) == 0) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            vexo::serialization::skipJsonValue(archive);
            continue;
        }
        target.setFieldValue(index, readField(archive, fields[index].metaType));
    }
}

// Compares with the full registered name, so "Door" matches "vantor::db::Door". Returns null when
// no class of the list has that name.
template <typename Info>
Info const* classOfName(std::string const& name, QList<Info> const& classes)
{
    for (auto const& info : classes)
        if (registeredName(info.typeName) == name)
            return &info;
    return nullptr;
}

// The common frame reader; `create` makes a new object of the class named.
template <typename T, typename Info>
std::shared_ptr<T> loadFrame(cereal::JSONInputArchive& archive, PointerKind kind, QList<Info> const& classes)
{
    // A class id of 0 is a null pointer, and no ptr_wrapper is read.
    std::uint32_t classId = 0;
    archive(cereal::make_nvp("polymorphic_id", classId));
    if (classId == 0)
        return nullptr;
    if (classId & kExactBit)
        throw cereal::Exception("Cannot load a polymorphic type that is not default constructable and does not have "
                                "a load_and_construct function");
    std::string name;
    // A new class id carries its name, which is registered so that later frames can give the bare
    // id. Otherwise the name registered earlier is used.
    if (classId & kNewBit) {
        archive(cereal::make_nvp("polymorphic_name", name));
        archive.registerPolymorphicName(classId, name);
    } else {
        name = archive.getPolymorphicName(classId);
    }
    // Only the list of the expected kind is searched, so a relation class name in an entity frame
    // fails here.
    Info const* info = classOfName(name, classes);
    if (!info)
        throw cereal::Exception("Trying to load an unregistered polymorphic type (" + name + ") as "
                                + kindName(kind) + ".");

    // Enters the ptr_wrapper node; the finishNode after the branch closes it.
    archive.setNextName("ptr_wrapper");
    archive.startNode();
    std::uint32_t pointerId = 0;
    archive(cereal::make_nvp("id", pointerId));
    std::shared_ptr<T> object;
    // The object is created and registered under its id before its "data" is read.
    if (pointerId & kNewBit) {
        object = info->create();
        registerPointer(archive, pointerId, kind, object);
        archive.setNextName("data");
        archive.startNode();
        object->load(archive);
        archive.finishNode();
    } else {
        // The cast depends on rememberedPointer having matched the kind, and each kind's objects
        // come from that kind's class list.
        object = std::static_pointer_cast<T>(rememberedPointer(archive, pointerId, kind));
    }
    archive.finishNode();
    return object;
}

} // namespace

// The same prefix the registration macro uses, so names written by cereal are found when read
// back.
std::string registeredName(char const* typeName)
{
    return std::string("vantor::db::") + typeName;
}

void registerPointer(cereal::JSONInputArchive& archive, std::uint32_t id, PointerKind kind,
                     std::shared_ptr<void> object)
{
    // The custom deleter marks the pointer as one of ours for std::get_deleter.
    std::shared_ptr<void> remembered(new Remembered{kind, std::move(object)}, RememberedDeleter());
    archive.registerSharedPointer(id, remembered);
}

std::shared_ptr<void> rememberedPointer(cereal::JSONInputArchive& archive, std::uint32_t id, PointerKind kind)
{
    // Id 0 stands for null.
    if (id == 0)
        return nullptr;
    std::shared_ptr<void> stored = archive.getSharedPointer(id);
    // get_deleter is non-null only for pointers made by registerPointer. Anything else registered
    // in the archive gives null here and fails below.
    auto remembered = std::get_deleter<RememberedDeleter>(stored) ? static_cast<Remembered*>(stored.get()) : nullptr;
    if (!remembered || remembered->kind != kind)
        throw cereal::Exception("The pointer id " + std::to_string(id & ~kNewBit) + " does not name " + kindName(kind)
                                + " read earlier in the document.");
    return remembered->object;
}

std::shared_ptr<Entity> loadEntityFrame(cereal::JSONInputArchive& archive)
{
    return loadFrame<Entity>(archive, PointerKind::Entity, EntityCatalog::entityClasses());
}

std::shared_ptr<Relation> loadRelationFrame(cereal::JSONInputArchive& archive)
{
    return loadFrame<Relation>(archive, PointerKind::Relation, EntityCatalog::relationClasses());
}

} // namespace json

void Entity::save(cereal::JSONOutputArchive& archive) const
{
    // The id is always written; "deleted" appears only when true, so an absent member leaves the
    // flag at its default on load.
    archive(cereal::make_nvp("id", getId()));
    if (isDeleted())
        archive(cereal::make_nvp("deleted", true));
    auto const& fields = getFields();
    const auto values = fieldValues();
    // Every field is written in class order. values.value(i) yields an invalid QVariant for a
    // missing value, which is written as null.
    for (int i = 0; i < int(fields.size()); ++i)
        json::writeField(archive, fields[i].name, fields[i].metaType, values.value(i));
}

void Entity::load(cereal::JSONInputArchive& archive)
{
    json::loadMembers<true>(archive, *this, getFields());
}

void Relation::save(cereal::JSONOutputArchive& archive) const
{
    if (isDeleted())
        archive(cereal::make_nvp("deleted", true));
    auto const& fields = getFields();
    for (int i = 0; i < int(fields.size()); ++i)
        json::writeField(archive, fields[i].name, fields[i].metaType, values_.value(i));
}

void Relation::load(cereal::JSONInputArchive& archive)
{
    // Without an id member, an "id" key is looked up as a field name and skipped if no field has
    // that name.
    json::loadMembers<false>(archive, *this, getFields());
}

} // namespace db
} // namespace vantor
