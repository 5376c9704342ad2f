#pragma once

namespace vantor {
namespace common {

// Keys of the users service's replaceable methods (BackendContext::replaceMethod):
// the data of the edit-visitor dialog and its save.
struct UsersAPIService_GetDataForEditVisitorDialog {};
struct UsersAPIService_SaveDataForEditVisitorDialog {};

} // namespace common
} // namespace vantor
