#pragma once

// Registers the contract's records in DTOSerializers under their qualified names.
// Every source that includes this header runs the (guarded) registrations at load;
// the plug-in's ContractRegistrations.cpp is that source.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "registry/contract/FilterEntityChanges.h"
#include "registry/records/RecordHandlers.h"
#include "registry/mechanism/TypeRegistration.h"

VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, vantor, common, FilterEntityChanges)
