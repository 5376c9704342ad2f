#include "host/core/db/DatabaseEnums.h"

#include <QHash>
#include <QStringList>
#include <QVector>

namespace vantor {
namespace db {

namespace {

// The value names of one enumeration, taken from the table's text of its list.
class EnumNames
{
public:
    // The list is the enumerators' text: "A, B, C" or with values, "A = 1, B = 4".
    explicit EnumNames(char const* list)
    {
        const QStringList parts = QString::fromLatin1(list).split(QLatin1Char(','));
        int next = 0;
        for (QString const& part : parts) {
            const int equals = part.indexOf(QLatin1Char('='));
            const QString name = (equals < 0 ? part : part.left(equals)).trimmed();
            const int value = equals < 0 ? next : part.mid(equals + 1).trimmed().toInt();
            byValue_.insert(value, name);
            byName_.insert(name, value);
            next = value + 1;
        }
    }

    QString name(int value) const { return byValue_.value(value); }

    int value(QString const& name) const { return byName_.value(name, 0); }

private:
    QHash<int, QString> byValue_;
    QHash<QString, int> byName_;
};

#define VANTOR_DB_NAME_LIST(...) #__VA_ARGS__

} // namespace

#define X(number, E, values)                                            \
    namespace {                                                         \
    EnumNames const& namesOf##E()                                       \
    {                                                                   \
        static const EnumNames names(VANTOR_DB_NAME_LIST values);       \
        return names;                                                   \
    }                                                                   \
    }                                                                   \
    QString toString(E const& value)                                    \
    {                                                                   \
        return namesOf##E().name(static_cast<int>(value));              \
    }                                                                   \
    E stringTo##E(QString const& text)                                  \
    {                                                                   \
        return static_cast<E>(namesOf##E().value(text));                \
    }                                                                   \
    template <>                                                         \
    E enumFromString<E>(QString const& text)                            \
    {                                                                   \
        return stringTo##E(text);                                       \
    }
#include "host/core/db/DatabaseEnumTable.h"
#undef X

template <>
EntityType enumFromString<EntityType>(QString const& text)
{
    return stringToEntityType(text);
}

template <>
RelationType enumFromString<RelationType>(QString const& text)
{
    return stringToRelationType(text);
}

namespace {

// Registers every database enumeration with Qt's meta-type system when the host
// library loads, so that a variant's "type" text names a known type in a fresh
// process even before any value of that type was made.
const bool metaTypesRegistered = [] {
#define X(number, name, values) qRegisterMetaType<vantor::db::name>();
#include "host/core/db/DatabaseEnumTable.h"
#undef X
    return true;
}();

} // namespace

} // namespace db
} // namespace vantor
