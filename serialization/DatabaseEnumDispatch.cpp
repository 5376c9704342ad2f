/*
 * Maps a database EnumType to the typed name conversion of that enumeration, once for each
 * operation. Each instance of typedEnumCall fills a static table from the enumeration list on its
 * first call and then looks up the type and forwards the arguments.
 */
#include "serialization/DatabaseEnumDispatch.h"

#include "host/core/db/DatabaseEnums.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantor {
namespace db {

namespace {

struct EnumTypeHash
{
    // Hashes through the enum's int value, so EnumType can be the key of the unordered_map.
    std::size_t operator()(EnumType type) const noexcept { return std::hash<int>()(static_cast<int>(type)); }
};

template <typename Operation, typename E>
struct EnumConverter;

template <typename E>
struct EnumConverter<common::SerializeEnum, E>
{
    static QString call(QVariant const& value)
    {
        // A variant that already holds E is read directly. Any other variant is converted by Qt
        // first, and if that conversion fails the zero value is named.
        const int typeId = QMetaTypeId<E>::qt_metatype_id();
        E enumValue = static_cast<E>(0);
        if (value.userType() == typeId) {
            enumValue = *static_cast<E const*>(value.constData());
        } else {
            QVariant converted(value);
            if (converted.convert(typeId))
                enumValue = *static_cast<E const*>(converted.constData());
        }
        return toString(enumValue);
    }
};

template <typename E>
struct EnumConverter<common::DeserializeEnum, E>
{
    static void call(QVariant& value, QString const& name)
    {
        // The name is resolved by the host's converter, and the variant is replaced with one of
        // E's meta type that holds the result.
        const E enumValue = enumFromString<E>(name);
        value = QVariant(QMetaTypeId<E>::qt_metatype_id(), &enumValue);
    }
};

} // namespace

template <typename Operation, typename Result, typename... Arguments>
Result typedEnumCall(EnumType type, Arguments... arguments)
{
    using Converter = std::function<Result(Arguments...)>;
    // One table and one mutex per instantiation, so serialising and deserialising each build their
    // own table.
    static std::unordered_map<EnumType, Converter, EnumTypeHash> map;
    static std::mutex mutex;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Filled only while the table is empty, under the lock. The lookup below runs after the
        // lock has been released.
        if (map.empty()) {
            // One row per X entry of the enumeration table, pairing the EnumType with that
            // enumeration's converter.
            const std::vector<std::pair<EnumType, Converter>> rows = {
#define X(number, name, values) {EnumType::name, &EnumConverter<Operation, name>::call},
#include "host/core/db/DatabaseEnumTable.h"
#undef X
            };
            map.reserve(rows.size());
            for (auto const& row : rows)
                map.emplace(row.first, row.second);
        }
    }
    const auto it = map.find(type);
    // A type without a row throws std::bad_function_call.
    if (it == map.end())
        throw std::bad_function_call();
    return it->second(std::forward<Arguments>(arguments)...);
}

// The two forms the header declares extern, instantiated here once.
template QString typedEnumCall<common::SerializeEnum, QString, QVariant const&>(EnumType, QVariant const&);
template void typedEnumCall<common::DeserializeEnum, void, QVariant&, QString const&>(EnumType,
                                                                                      QVariant&,
                                                                                      QString const&);

} // namespace db
} // namespace vantor
