#pragma once

#include "registry/records/RecordHandlers.h"

#include <QDateTime>

namespace vantor {
namespace common {

// The answer to a worktime terminal's heartbeat: one flag per operation the
// answer asks of the terminal (in this record's own order), the last-event
// positions and a date-time.
struct TerminalHeartbeatResponse
{
    bool getStatus_ = false;
    bool getLog_ = false;
    bool updateFirmware_ = false;
    bool rebootDevice_ = false;
    bool resetDatabase_ = false;
    bool systemPasswordChanged_ = false;
    bool resetAndUpload_ = false;
    unsigned int lastEvent_ = 0;
    unsigned int lastEventMetaData_ = 0;
    QDateTime date_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, getStatus_),
            VEXO_FIELD(Archive, getLog_),
            VEXO_FIELD(Archive, updateFirmware_),
            VEXO_FIELD(Archive, rebootDevice_),
            VEXO_FIELD(Archive, resetDatabase_),
            VEXO_FIELD(Archive, systemPasswordChanged_),
            VEXO_FIELD(Archive, resetAndUpload_),
            VEXO_FIELD(Archive, lastEvent_),
            VEXO_FIELD(Archive, lastEventMetaData_),
            VEXO_FIELD(Archive, date_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalHeartbeatResponse)
