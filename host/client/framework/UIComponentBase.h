#pragma once

#include <QString>

namespace vantor {
namespace client {

// What the client's pages and dialogs share: the keys of the options they keep in
// the client's Qt settings.
class UIComponentBase
{
public:
    // Whether changes are uploaded to the devices as soon as they are saved.
    static const QString ImmediateUploadSettingsKey;
};

} // namespace client
} // namespace vantor
