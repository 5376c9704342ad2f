/*
 * Defines small records and one enumeration used by the serialization tests. Each record lists its
 * members through `setupSerialization` with `VEXO_FIELD` entries, and the order of that list is
 * the order members are written. `Scalars`, `Optionals` and `Containers` each cover one family of
 * member kinds. `Interval` is nested inside them to exercise records within records. `Level` gets
 * its text form from the `save_minimal` and `load_minimal` overloads at the end, which turn it
 * into a name rather than a number.
 */
#pragma once

// Records and an enumeration that exist only for the tests: they read and write
// themselves exactly as the system's records do, through field lists.
#include "serialization/Serialization.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <experimental/optional>

namespace testrecords {

// A shared-style enumeration with a name form of its own.
enum class Level : int { None = 0, Raw = 1, Accepted = 2, Attendance = 3 };

// Maps the four enumerators to their names; any other value falls past the switch and gets "",
// which the loader never matches.
inline char const* levelName(Level level)
{
    switch (level) {
    case Level::None: return "None";
    case Level::Raw: return "Raw";
    case Level::Accepted: return "Accepted";
    case Level::Attendance: return "Attendance";
    }
    return "";
}

struct Interval
{
    // `Interval` is nested in `Optionals` and `Containers`, and `operator==` lets the tests
    // compare whole values read back.
    int start_ = 0;
    int end_ = 0;
    QString label_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(
            archive, {VEXO_FIELD(Archive, start_), VEXO_FIELD(Archive, end_), VEXO_FIELD(Archive, label_)});
    }

    bool operator==(Interval const& o) const { return start_ == o.start_ && end_ == o.end_ && label_ == o.label_; }
};

struct HealthCheckArgs
{
    int hfeId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, hfeId_)});
    }
};

struct NoMembers
{
    template <class Archive>
    void serialize(Archive& archive)
    {
        // An empty field list gives a record that writes no members.
        vexo::serialization::SerializableData::setupSerialization(archive, {});
    }
};

struct Worker
{
    QString taxId_;
    QString surname_;
    QString givenName_;
    int workerOnConstructionId_ = 0;
    QString employerTaxId_;
    QString hfeSerialNumber_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(
            archive,
            {VEXO_FIELD(Archive, taxId_), VEXO_FIELD(Archive, surname_), VEXO_FIELD(Archive, givenName_),
             VEXO_FIELD(Archive, workerOnConstructionId_), VEXO_FIELD(Archive, employerTaxId_),
             VEXO_FIELD(Archive, hfeSerialNumber_)});
    }
};

struct WorkerBatch
{
    // A list of nested records is written under the single name "data".
    QList<Worker> data_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {VEXO_FIELD(Archive, data_)});
    }
};

// One field of each scalar kind.
struct Scalars
{
    int number_ = 0;
    unsigned int count_ = 0;
    unsigned short port_ = 0;
    bool flag_ = false;
    QString text_;
    QDate day_;
    QTime clock_;
    QDateTime moment_;
    QByteArray bytes_;
    Level level_ = Level::None;
    vantor::db::UserGender gender_ = vantor::db::UserGender::Unknown;
    vantor::db::EntityType entity_ = vantor::db::EntityType::Invalid;
    // `ratio_` is last, so the output's final line shows how non-finite values are written.
    double ratio_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(
            archive,
            {VEXO_FIELD(Archive, number_), VEXO_FIELD(Archive, count_), VEXO_FIELD(Archive, port_),
             VEXO_FIELD(Archive, flag_), VEXO_FIELD(Archive, text_), VEXO_FIELD(Archive, day_),
             VEXO_FIELD(Archive, clock_), VEXO_FIELD(Archive, moment_), VEXO_FIELD(Archive, bytes_),
             VEXO_FIELD(Archive, level_), VEXO_FIELD(Archive, gender_), VEXO_FIELD(Archive, entity_),
             VEXO_FIELD(Archive, ratio_)});
    }
};

struct Optionals
{
    std::experimental::optional<int> count_;
    std::experimental::optional<bool> enabled_;
    std::experimental::optional<QString> note_;
    std::experimental::optional<Interval> last_;
    // `plain_` is the only non-optional member, so an all-empty record writes just this member.
    int plain_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(
            archive, {VEXO_FIELD(Archive, count_), VEXO_FIELD(Archive, enabled_), VEXO_FIELD(Archive, note_),
                      VEXO_FIELD(Archive, last_), VEXO_FIELD(Archive, plain_)});
    }
};

struct Containers
{
    QList<int> numbers_;
    QStringList names_;
    QSet<QString> tags_;
    // Containers are included with enumeration elements and keys, as well as maps keyed by `Level`
    // and by a database enumeration, so both name forms are exercised as keys.
    QList<vantor::db::AttendanceRequestStatus> statuses_;
    QList<Interval> intervals_;
    QMap<int, int> counts_;
    QMap<QString, QByteArray> files_;
    QMap<QString, QVariant> userData_;
    QMap<int, Interval> byId_;
    QMap<Level, QString> byLevel_;
    QMap<vantor::db::EntityType, QSet<int>> deleted_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(
            archive,
            {VEXO_FIELD(Archive, numbers_), VEXO_FIELD(Archive, names_), VEXO_FIELD(Archive, tags_),
             VEXO_FIELD(Archive, statuses_), VEXO_FIELD(Archive, intervals_), VEXO_FIELD(Archive, counts_),
             VEXO_FIELD(Archive, files_), VEXO_FIELD(Archive, userData_), VEXO_FIELD(Archive, byId_),
             VEXO_FIELD(Archive, byLevel_), VEXO_FIELD(Archive, deleted_)});
    }
};

} // namespace testrecords

namespace cereal {

// The name form of the test enumeration: a value without a name is written as "",
// an unknown name leaves the value unchanged.
template <class Archive>
std::string save_minimal(Archive const&, testrecords::Level const& level)
{
    // Values outside the named four are written as "".
    return testrecords::levelName(level);
}

template <class Archive>
void load_minimal(Archive const&, testrecords::Level& level, std::string const& text)
{
    // Tries 0 to 3 in order with exact, case-sensitive comparison; with no match the value is left
    // as it was. The bound must follow the enumerators, or a new one could be written but never
    // read.
    for (int v = 0; v <= 3; ++v) {
        if (text == testrecords::levelName(static_cast<testrecords::Level>(v))) {
            level = static_cast<testrecords::Level>(v);
            return;
        }
    }
}

} // namespace cereal
