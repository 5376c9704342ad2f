#pragma once

#include "host/client/ui/ILoginDialog.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

namespace vantor {
namespace client {

// The log-in dialog: the server (when the client works remotely), the
// administrator's name and password. Accepting asks the log-in function; its error
// text is shown and the dialog stays open until it succeeds or is cancelled. The
// password field is emptied after every attempt.
class LoginDialog : public QDialog, public core::ILoginDialog
{
    Q_OBJECT

public:
    // Returns an error text; empty on success.
    using LoginFunction = std::function<QString(QString const& server, QString const& userName, QString const& password)>;

    explicit LoginDialog(LoginFunction login, QWidget* parent = nullptr);
    ~LoginDialog() override;

    void setApplicationVersion(QString const& version) override;
    QString applicationVersion() const;

    void setServer(QString const& server);
    // In-process clients have no server to name.
    void setServerVisible(bool visible);
    void setUserName(QString const& userName);

    QLineEdit* serverEdit() const { return server_; }
    QLineEdit* userNameEdit() const { return userName_; }
    QLineEdit* passwordEdit() const { return password_; }
    // The error of the last attempt (empty after a success).
    QString errorText() const;

public slots:
    void accept() override;

private:
    LoginFunction login_;
    QLabel* serverLabel_;
    QLineEdit* server_;
    QLineEdit* userName_;
    QLineEdit* password_;
    QLabel* error_;
    QLabel* version_;
};

} // namespace client
} // namespace vantor
