#pragma once

#include <QString>

namespace vantor {
namespace client {
namespace core {

// The client's main window, as its hooks see it.
class IMainWindow
{
public:
    virtual ~IMainWindow();

    // The application version the window shows (title and status bar).
    virtual void setApplicationVersion(QString const& version) = 0;
};

} // namespace core
} // namespace client
} // namespace vantor
