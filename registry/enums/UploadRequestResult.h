#pragma once

// `vantor::common::UploadRequestResult`: The state of an upload request.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_UPLOADREQUESTRESULT_ROWS(ROW) \
    ROW(Started, 0)                                 \
    ROW(Queued, 1)                                  \
    ROW(Finished, 2)                                \
    ROW(Failed, 3)

VANTOR_COMMON_SHARED_ENUM(UploadRequestResult, VANTOR_COMMON_UPLOADREQUESTRESULT_ROWS, false)
