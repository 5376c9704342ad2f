// The plug-in's source of the database column type registrations: including the
// header constructs every registration instance when the plug-in is loaded.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "registry/db/DbColumnRegistrations.h"
