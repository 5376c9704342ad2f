#pragma once

// Registrations of the wire records that the synchronisation service exchanges
// with the HFEs. The records themselves, with their member lists and metatypes,
// live beside the service; registered here, the registry's handlers write and
// read exactly the members that the HFE requests carry.

#include "backend/SelvaranCardRead.h"
#include "backend/SelvaranMovement.h"
#include "backend/SelvaranSelfCheck.h"
#include "backend/SelvaranVisitor.h"
#include "backend/SelvaranWorkerData.h"
#include "backend/SelvaranWorkerPid.h"
#include "registry/records/RecordHandlers.h"

VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranWorkerPid)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranSelfCheck)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranCardRead)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranMovement)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranVisitor)
VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, backend, SelvaranWorkerData)
