#pragma once

#include <QString>

namespace vantor {
namespace client {
namespace core {

// The client's log-in dialog, as its hooks see it.
class ILoginDialog
{
public:
    virtual ~ILoginDialog();

    // The application version the dialog shows.
    virtual void setApplicationVersion(QString const& version) = 0;
};

} // namespace core
} // namespace client
} // namespace vantor
