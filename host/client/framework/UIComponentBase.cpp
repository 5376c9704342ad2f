/*
 * Defines the settings key shared by the client's pages and dialogs.
 */
#include "host/client/framework/UIComponentBase.h"

namespace vantor {
namespace client {

const QString UIComponentBase::ImmediateUploadSettingsKey = QStringLiteral("ImmediateUpload");

} // namespace client
} // namespace vantor
