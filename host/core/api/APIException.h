#pragma once

#include "host/core/api/RemoteException.h"

#include <QPair>
#include <QString>

#include <exception>
#include <experimental/optional>

namespace vantor {
namespace common {

// An error that a service reports to its caller with a code: the reply envelope
// carries the code and both texts joined by MessageSeparator.
class APIException : public RemoteException
{
public:
    // The codes a service raises, each with its name.
    static const QPair<int, QString> InvalidData;  // input the service cannot use
    static const QPair<int, QString> NotSupported; // a request it cannot serve now
    // Joins the message and the detail inside an envelope's message.
    static const QString MessageSeparator;

    // An error rebuilt from a reply envelope.
    APIException(int code, QString const& message, QString const& detail);
    // An error raised by a service: the message, with the code's name as detail.
    APIException(QPair<int, QString> const& code, QString const& message);
    ~APIException() override;

    int getCode() const { return code_; }
    // The envelope message: the message and the detail joined by MessageSeparator.
    QString toEnvelopeMessage() const;

    // The code and envelope message of an APIException stored in `exception`;
    // nothing for any other exception or an empty pointer.
    static std::experimental::optional<QPair<int, QString>> extractFromExceptionPtr(std::exception_ptr exception);

private:
    int code_;
};

} // namespace common
} // namespace vantor
