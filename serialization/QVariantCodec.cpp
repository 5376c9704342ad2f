/*
 * Writes a QVariant as an object that names its type and then holds either "value" with the
 * payload or "null": true, and reads such an object back into a QVariant. The writer puts "type"
 * first so that the reader can map the name to a QVariant::Type and then look at the next member's
 * name to choose between payload and null. List and map payloads reach saveVariant and loadVariant
 * again through cereal for each element, and per-thread depth counters held by NestingGuard bound
 * that recursion. User types are tried in order: the DTO registry, the enum registry, then the
 * database enumeration dispatch keyed by databaseEnumName.
 */
#include "serialization/QVariantCodec.h"

#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "serialization/DatabaseEnumDispatch.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vexo {
namespace serialization {

// All three accepted forms become fully qualified before the prefix is cut. For example,
// "UserGender" becomes "vantor::db::UserGender", and so does "db::UserGender". Removing the 12
// characters of "vantor::db::" then leaves "UserGender".
QString databaseEnumName(std::string const& typeName)
{
    static const std::string kQualified = "vantor::db::";
    std::string name = typeName;
    if (name.compare(0, 8, "vantor::") != 0) {
        if (name.compare(0, 4, "db::") == 0)
            name = "vantor::" + name;
        else
            name = kQualified + name;
    }
    return QString::fromStdString(name.substr(kQualified.size()));
}

} // namespace serialization
} // namespace vexo

namespace cereal {

namespace {

namespace vs = vexo::serialization;

// Counts the variants being read, or written, on this thread inside one another. The
// writer keeps to the reader's limit, so that nothing written fails to read back.
class NestingGuard
{
public:
    // Each variant written or read inside another increases the shared counter by one, and the
    // destructor takes that step back off when the level ends.
    explicit NestingGuard(int& depth)
        : depth_(depth)
    {
        if (++depth_ > vs::kMaxVariantNesting) {
            // The step is undone before the throw because a constructor that throws never gets its
            // destructor run, so the counter would otherwise stay raised for the rest of the
            // thread.
            --depth_;
            throw Exception("QVariant nesting deeper than " + std::to_string(vs::kMaxVariantNesting)
                            + " levels");
        }
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(NestingGuard const&) = delete;
    NestingGuard& operator=(NestingGuard const&) = delete;

private:
    int& depth_;
};

// The reading and writing counters are separate and per thread, so concurrent calls on different
// threads do not count each other's levels, and a write made during a read does not use up the
// read's limit.
thread_local int readingDepth = 0;
thread_local int writingDepth = 0;

// This member name is shared by the writer, the reader's node-name check and the registry handlers
// given OptionalName(kValue), so all of them must use the same name.
const char kValue[] = "value";

template <typename T>
void writeValue(JSONOutputArchive& archive, T const& payload)
{
    archive(make_nvp(kValue, payload));
}

template <typename T>
T readValue(JSONInputArchive& archive)
{
    T payload{};
    archive(make_nvp(kValue, payload));
    return payload;
}

// The DTO registry is checked before the enum registry, so a type name in both is written by its
// DTO handler. A database enumeration is written as its name string under "value".
void saveUserType(JSONOutputArchive& archive, QVariant const& value, std::string const& typeName)
{
    const auto record = vs::DTOSerializers::qserializers.find(typeName);
    if (record != vs::DTOSerializers::qserializers.end()) {
        record->second(archive, value, vs::OptionalName(kValue));
        return;
    }
    const auto enumeration = vs::EnumSerializers::qserializers.find(typeName);
    if (enumeration != vs::EnumSerializers::qserializers.end()) {
        enumeration->second(archive, value, vs::OptionalName(kValue));
        return;
    }
    const vantor::db::EnumType type = vantor::db::stringToEnumType(vs::databaseEnumName(typeName));
    const QString name = vantor::db::typedEnumCall<vantor::common::SerializeEnum, QString, QVariant const&>(type, value);
    writeValue(archive, name.toStdString());
}

void loadUserType(JSONInputArchive& archive, QVariant& value, std::string const& typeName)
{
    const auto record = vs::DTOSerializers::qdeserializers.find(typeName);
    if (record != vs::DTOSerializers::qdeserializers.end()) {
        record->second(archive, value, vs::OptionalName(kValue));
        return;
    }
    const auto enumeration = vs::EnumSerializers::qdeserializers.find(typeName);
    if (enumeration != vs::EnumSerializers::qdeserializers.end()) {
        enumeration->second(archive, value, vs::OptionalName(kValue));
        return;
    }
    // The database enumeration's name string is read before dispatching, which mirrors what
    // saveUserType writes.
    const std::string name = readValue<std::string>(archive);
    const vantor::db::EnumType type = vantor::db::stringToEnumType(vs::databaseEnumName(typeName));
    vantor::db::typedEnumCall<vantor::common::DeserializeEnum, void, QVariant&, QString const&>(
        type, value, QString::fromStdString(name));
}

// The built-in types the codec writes and reads.
bool isCarriedBuiltIn(QVariant::Type type)
{
    // These cases match the built-in cases of saveVariant and loadVariant, so a type added to
    // those switches must be added here too, or its null form will not read back.
    switch (type) {
    case QVariant::Invalid:
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QVariant::Map:
    case QVariant::List:
    case QVariant::String:
    case QVariant::StringList:
    case QVariant::ByteArray:
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
    case QVariant::Uuid:
        return true;
    default:
        return false;
    }
}

// The user types the codec carries: those of the registries and the database
// enumerations.
bool isCarriedUserType(std::string const& typeName)
{
    // This checks the deserializer registries because it only decides whether reading may create a
    // null value of the type.
    return vs::DTOSerializers::qdeserializers.count(typeName) > 0
           || vs::EnumSerializers::qdeserializers.count(typeName) > 0
           || vantor::db::stringToEnumType(vs::databaseEnumName(typeName)) != vantor::db::EnumType::Invalid;
}

[[noreturn]] void unsupportedOnReading(std::string const& typeName)
{
    throw std::runtime_error("Tried to deserialize QVariant with not supported type: " + typeName);
}

bool isNonFiniteDouble(QVariant const& value)
{
    return value.type() == QVariant::Double && !std::isfinite(value.toDouble());
}

} // namespace

} // namespace cereal


namespace vexo {
namespace serialization {

using namespace cereal;

void saveVariant(JSONOutputArchive& archive, QVariant const& value)
{
    const NestingGuard guard(writingDepth);
    // typeName() can be null, for example for an invalid variant, so an empty string is written in
    // that case.
    char const* typeName = value.typeName();
    const std::string type = typeName ? typeName : "";
    archive(make_nvp("type", type));
    // JSON has no form for NaN or an infinity: such a double goes as a null double.
    if (value.isNull() || isNonFiniteDouble(value)) {
        archive(make_nvp("null", true));
        return;
    }
    switch (value.type()) {
    case QVariant::Invalid:
        return;
    case QVariant::Bool:
        writeValue(archive, value.toBool());
        return;
    case QVariant::Int:
        writeValue(archive, value.toInt());
        return;
    case QVariant::UInt:
        writeValue(archive, value.toUInt());
        return;
    case QVariant::LongLong:
        // The casts to fixed-width integers make cereal pick its 64-bit overloads, which
        // loadVariant reads back with the same types.
        writeValue(archive, static_cast<std::int64_t>(value.toLongLong()));
        return;
    case QVariant::ULongLong:
        writeValue(archive, static_cast<std::uint64_t>(value.toULongLong()));
        return;
    case QVariant::Double:
        writeValue(archive, value.toDouble());
        return;
    case QVariant::Map:
        writeValue(archive, value.toMap());
        return;
    case QVariant::List:
        writeValue(archive, value.toList());
        return;
    case QVariant::String:
        writeValue(archive, value.toString());
        return;
    case QVariant::StringList:
        // QStringList is written through its QList<QString> base so that the list container codec
        // handles it, and loadVariant rebuilds the QStringList from that.
        writeValue(archive, static_cast<QList<QString>>(value.toStringList()));
        return;
    case QVariant::ByteArray:
        writeValue(archive, value.toByteArray());
        return;
    case QVariant::Date:
        writeValue(archive, value.toDate());
        return;
    case QVariant::Time:
        writeValue(archive, value.toTime());
        return;
    case QVariant::DateTime:
        writeValue(archive, value.toDateTime());
        return;
    case QVariant::Uuid:
        writeValue(archive, value.toUuid());
        return;
    case QVariant::UserType:
        saveUserType(archive, value, type);
        return;
    default:
        throw std::runtime_error("Tried to serialize QVariant with not supported type: " + type);
    }
}

void loadVariant(JSONInputArchive& archive, QVariant& value)
{
    const NestingGuard guard(readingDepth);
    std::string typeName;
    archive(make_nvp("type", typeName));
    // A user type's name maps to QVariant::UserType, which is why the real type is later looked up
    // by its name.
    const QVariant::Type type = QVariant::nameToType(typeName.c_str());
    // The next member's name is read without consuming the member, and it is null once the object
    // has no more members. If there is neither "value" nor "null", `value` is left as the caller
    // passed it.
    char const* next = archive.getNodeName();
    if (next && std::strcmp(next, kValue) == 0) {
        switch (type) {
        case QVariant::Invalid:
            return;
        case QVariant::Bool:
            value = readValue<bool>(archive);
            return;
        case QVariant::Int:
            value = readValue<int>(archive);
            return;
        case QVariant::UInt:
            value = readValue<unsigned int>(archive);
            return;
        case QVariant::LongLong:
            value = static_cast<qlonglong>(readValue<std::int64_t>(archive));
            return;
        case QVariant::ULongLong:
            value = static_cast<qulonglong>(readValue<std::uint64_t>(archive));
            return;
        case QVariant::Double:
            value = readValue<double>(archive);
            return;
        case QVariant::Map:
            value = readValue<QVariantMap>(archive);
            return;
        case QVariant::List:
            value = readValue<QVariantList>(archive);
            return;
        case QVariant::String:
            value = readValue<QString>(archive);
            return;
        case QVariant::StringList:
            value = QStringList(readValue<QList<QString>>(archive));
            return;
        case QVariant::ByteArray:
            value = readValue<QByteArray>(archive);
            return;
        case QVariant::Date:
            value = readValue<QDate>(archive);
            return;
        case QVariant::Time:
            value = readValue<QTime>(archive);
            return;
        case QVariant::DateTime:
            value = readValue<QDateTime>(archive);
            return;
        case QVariant::Uuid:
            value = readValue<QUuid>(archive);
            return;
        case QVariant::UserType:
            loadUserType(archive, value, typeName);
            return;
        default:
            unsupportedOnReading(typeName);
        }
    }
    if (next && std::strcmp(next, "null") == 0) {
        // A null value of the named type, for the types the codec carries only: making
        // one of any other type runs that type's code (a GUI type without a GUI
        // application aborts the process). A user type keeps its own type id rather
        // than Qt's generic UserType number, which names whatever type came first.
        if (type == QVariant::UserType ? !isCarriedUserType(typeName) : !isCarriedBuiltIn(type))
            unsupportedOnReading(typeName);
        // Example: an invalid variant is written as {"type": "", "null": true}. On reading, ""
        // maps to Invalid, which is a carried built-in type, so typeId is 0 and `value` becomes
        // QVariant(Invalid).
        const int typeId = type == QVariant::UserType ? QMetaType::type(typeName.c_str()) : int(type);
        value = QVariant(static_cast<QVariant::Type>(typeId));
    }
}

} // namespace serialization
} // namespace vexo
