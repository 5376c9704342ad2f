#include "host/client/UIComponentBase.h"

namespace vantor {
namespace client {

const QString UIComponentBase::ImmediateUploadSettingsKey = QStringLiteral("ImmediateUpload");

} // namespace client
} // namespace vantor
