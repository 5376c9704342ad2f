#pragma once

// JSON forms of the Qt containers that records carry:
//   QList<T>, QStringList, QSet<T>  an array of the elements (a set in its own order)
//   QMap<K, V>                      a flat object: one member per distinct key, in
//                                   ascending key order, named by the key's text
//                                   (MapKey), holding the value QMap::value finds
//   QPair<A, B>                     an object with "first" and "second"
// Elements and values use whatever form cereal has for their type: numbers, the text
// forms of QtValueText.h, records through their own field lists, variants, ...
#include <cereal/archives/json.hpp>

#include "serialization/DatabaseEnumText.h"
#include "serialization/QtValueText.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vexo {
namespace serialization {

// The member name of a flat map's key and the key of a member name. Specialise it
// for a key type that needs names of its own. fromText returns false for a name
// that gives no key: the reader then skips that member.
template <typename K, typename Enable = void>
struct MapKey
{
    static_assert(sizeof(K) == 0,
                  "No member-name form for this map key type: specialise vexo::serialization::MapKey");
};

// Integers: decimal text; a name that is no decimal integer in K's range gives 0.
template <typename K>
struct MapKey<K, std::enable_if_t<std::is_integral<K>::value && !std::is_same<K, bool>::value>>
{
    static std::string toText(cereal::JSONOutputArchive&, K const& key)
    {
        return std::to_string(key);
    }

    static bool fromText(cereal::JSONInputArchive&, std::string const& text, K& key)
    {
        const QString string = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        bool ok = false;
        if (std::is_signed<K>::value) {
            const qlonglong number = string.toLongLong(&ok, 10);
            ok = ok && number >= static_cast<qlonglong>(std::numeric_limits<K>::min())
                && number <= static_cast<qlonglong>(std::numeric_limits<K>::max());
            key = ok ? static_cast<K>(number) : K(0);
        } else {
            const qulonglong number = string.toULongLong(&ok, 10);
            ok = ok && number <= static_cast<qulonglong>(std::numeric_limits<K>::max());
            key = ok ? static_cast<K>(number) : K(0);
        }
        return true;
    }
};

// Texts: the text itself, as UTF-8.
template <>
struct MapKey<QString>
{
    static std::string toText(cereal::JSONOutputArchive&, QString const& key) { return key.toStdString(); }

    static bool fromText(cereal::JSONInputArchive&, std::string const& text, QString& key)
    {
        key = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        return true;
    }
};

// Database enumerations: the host's names.
template <typename K>
struct MapKey<K, std::enable_if_t<vantor::db::IsDatabaseEnum<K>::value>>
{
    static std::string toText(cereal::JSONOutputArchive&, K const& key) { return databaseEnumToText(key); }

    static bool fromText(cereal::JSONInputArchive&, std::string const& text, K& key)
    {
        key = textToDatabaseEnum<K>(text);
        return true;
    }
};

// Other enumerations that have a name form of their own (save_minimal/load_minimal
// to and from a text): that name; the key starts from the zero value, so a name that
// the enumeration's reader leaves alone gives the zero value.
template <typename K>
struct MapKey<K,
              std::enable_if_t<std::is_enum<K>::value && !vantor::db::IsDatabaseEnum<K>::value
                               && cereal::traits::has_non_member_save_minimal<K, cereal::JSONOutputArchive>::value>>
{
    static std::string toText(cereal::JSONOutputArchive& archive, K const& key)
    {
        return save_minimal(static_cast<cereal::JSONOutputArchive const&>(archive), key);
    }

    static bool fromText(cereal::JSONInputArchive& archive, std::string const& text, K& key)
    {
        key = K{};
        load_minimal(static_cast<cereal::JSONInputArchive const&>(archive), key, text);
        return true;
    }
};

} // namespace serialization
} // namespace vexo

namespace cereal {
namespace internal {

// Makes the list exactly `length` long: default elements are appended at the end, or
// the elements from `length` on are removed; the elements before stay in place.
template <typename T>
void resize_qlist(QList<T>& list, int length)
{
    if (length < 0)
        length = 0;
    if (list.size() > length) {
        list.erase(list.begin() + length, list.end());
        return;
    }
    list.reserve(length);
    while (list.size() < length)
        list.append(T());
}

// Writes the members of a flat map into the object node the caller has opened.
template <typename Archive, typename K, typename V>
void save_flat(Archive& archive, QMap<K, V> const& map)
{
    for (auto it = map.constBegin(); it != map.constEnd();) {
        const K key = it.key();
        const std::string name = vexo::serialization::MapKey<K>::toText(archive, key);
        archive(cereal::make_nvp(name.c_str(), map.value(key)));
        while (it != map.constEnd() && !(key < it.key()))
            ++it;
    }
}

// Reads every member of the node the caller has opened into the map, which is
// emptied first; a member whose name occurs twice gives two entries for its key (a
// look-up finds the later one). An array or an empty object leaves the map empty.
template <typename Archive, typename K, typename V>
void load_flat(Archive& archive, QMap<K, V>& map)
{
    map.clear();
    while (char const* memberName = archive.getNodeName()) {
        const std::string name(memberName);
        V value{};
        archive(value);
        K key{};
        if (!vexo::serialization::MapKey<K>::fromText(archive, name, key))
            continue;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        map.insertMulti(key, value);
        QT_WARNING_POP
    }
}

} // namespace internal

template <typename T>
void save(JSONOutputArchive& archive, QList<T> const& list)
{
    archive(make_size_tag(static_cast<size_type>(list.size())));
    for (T const& element : list)
        archive(element);
}

// Fits the list to the array's length, then reads each element in place, so a
// record element that existed before keeps the members its object leaves out.
template <typename T>
void load(JSONInputArchive& archive, QList<T>& list)
{
    size_type size = 0;
    archive(make_size_tag(size));
    if (size > static_cast<size_type>(std::numeric_limits<int>::max()))
        throw Exception("JSON array too long for a list");
    internal::resize_qlist(list, static_cast<int>(size));
    for (T& element : list)
        archive(element);
}

template <typename T>
void save(JSONOutputArchive& archive, QSet<T> const& set)
{
    archive(make_size_tag(static_cast<size_type>(set.size())));
    for (T const& element : set)
        archive(element);
}

template <typename T>
void load(JSONInputArchive& archive, QSet<T>& set)
{
    QList<T> list;
    load(archive, list);
    set = QSet<T>(list.begin(), list.end());
}

template <typename K, typename V>
void save(JSONOutputArchive& archive, QMap<K, V> const& map)
{
    internal::save_flat(archive, map);
}

template <typename K, typename V>
void load(JSONInputArchive& archive, QMap<K, V>& map)
{
    internal::load_flat(archive, map);
}

template <typename A, typename B>
void save(JSONOutputArchive& archive, QPair<A, B> const& pair)
{
    archive(make_nvp("first", pair.first), make_nvp("second", pair.second));
}

template <typename A, typename B>
void load(JSONInputArchive& archive, QPair<A, B>& pair)
{
    archive(make_nvp("first", pair.first), make_nvp("second", pair.second));
}

} // namespace cereal
