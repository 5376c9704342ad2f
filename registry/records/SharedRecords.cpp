// The plug-in's source of the shared record registrations: including every
// record header here constructs every registration once when the library loads.
#include "registry/records/SharedRecords.h"
