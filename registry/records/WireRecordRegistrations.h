#pragma once

// Registrations of the wire records that the synchronisation service exchanges
// with the HFEs. The records themselves, with their member lists and metatypes,
// live beside the service; registered here, the registry's handlers write and
// read exactly the members that the HFE requests carry.

#include "common/SelvaranCardRead.h"
#include "common/SelvaranMovement.h"
#include "common/SelvaranSelfCheck.h"
#include "common/SelvaranVisitor.h"
#include "common/SelvaranWorkerData.h"
#include "common/SelvaranWorkerPid.h"
#include "registry/records/RecordHandlers.h"

VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranWorkerPid)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranSelfCheck)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranCardRead)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranMovement)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranVisitor)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranWorkerData)
