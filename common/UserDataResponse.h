#pragma once

// cereal's JSON archive comes before any RapidJSON header.
#include "serialization/Serialization.h"

#include "host/core/services/DataSet.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

namespace vantor {
namespace common {

// The plug-in's configuration as getConfig returns it and saveConfig takes it: a
// change set and named values ("ignoreSsl"). A copy shares the change set.
//
// JSON (inside the object its caller opened):
//   {"dataSet": {<change set>}, "userData": {"<key>": {<typed variant>}, ...}}
// "dataSet" only when there is a change set; "userData" always, keys ascending.
// Reading takes the two members in any order (a repeated one again: a second
// "dataSet" replaces the first) and stops, without error, at the first member of
// another name; a member the text leaves out keeps the record's value.
class UserDataResponse
{
public:
    std::shared_ptr<DataSet> dataSet;
    QMap<QString, QVariant> userData;

    void save(cereal::JSONOutputArchive& archive) const;
    void load(cereal::JSONInputArchive& archive);
};

} // namespace common
} // namespace vantor

Q_DECLARE_METATYPE(vantor::common::UserDataResponse)
