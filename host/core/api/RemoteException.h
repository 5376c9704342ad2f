#pragma once

#include <QException>
#include <QString>

#include <string>

namespace vantor {
namespace common {

// A failure that crosses a service boundary: a message, the name of the failure's
// kind and a longer description. what() answers the message (UTF-8).
class RemoteException : public QException
{
public:
    RemoteException(QString const& message, QString const& typeName, QString const& description);
    ~RemoteException() override;

    char const* what() const noexcept override;

    QString const& getMessage() const { return message_; }
    QString const& getTypeName() const { return typeName_; }
    QString const& getDescription() const { return description_; }

private:
    QString message_;
    QString typeName_;
    QString description_;
    std::string whatText_;
};

} // namespace common
} // namespace vantor
