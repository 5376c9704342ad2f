#include "host/api/IUsersAndDepartmentsPage.h"

namespace vantor {
namespace common {

IUsersAndDepartmentsPage::~IUsersAndDepartmentsPage() = default;

} // namespace common
} // namespace vantor
