#pragma once

// The serialization framework in one include: field lists (SerializableData), the
// item kinds and their JSON forms, the Qt value text forms, the container codecs,
// the QVariant codec, the top-level entry points and the reply envelope.
#include <cereal/archives/json.hpp>

#include "serialization/ContainerCodecs.h"
#include "serialization/DatabaseEnumDispatch.h"
#include "serialization/DatabaseEnumText.h"
#include "serialization/EntryPoints.h"
#include "serialization/Envelope.h"
#include "serialization/InputDocument.h"
#include "serialization/MessageEnvelope.h"
#include "serialization/QVariantCodec.h"
#include "serialization/QtValueText.h"
#include "serialization/SerializableData.h"
