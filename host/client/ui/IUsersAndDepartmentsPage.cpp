#include "host/client/ui/IUsersAndDepartmentsPage.h"

namespace vantor {
namespace common {

IUsersAndDepartmentsPage::~IUsersAndDepartmentsPage() = default;

} // namespace common
} // namespace vantor
