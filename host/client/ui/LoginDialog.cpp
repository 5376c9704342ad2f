/*
 * Builds the log-in form and checks each attempt through the injected log-in function. The
 * constructor lays out server, user name and password fields, a hidden error label, the button box
 * and a small version label. accept() overrides QDialog's, so the dialog closes only when the
 * function returns an empty text.
 */
#include "host/client/ui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVariant>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantor {
namespace client {

LoginDialog::LoginDialog(LoginFunction login, QWidget* parent) : QDialog(parent), login_(std::move(login))
{
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(tr("Log in"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    server_ = new QLineEdit(this);
    server_->setObjectName(QStringLiteral("server"));
    serverLabel_ = new QLabel(tr("Server"), this);
    form->addRow(serverLabel_, server_);
    userName_ = new QLineEdit(this);
    userName_->setObjectName(QStringLiteral("userName"));
    form->addRow(tr("User name"), userName_);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password"), password_);
    layout->addLayout(form);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("loginError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00020"));
    // Hidden until an attempt fails; accept() shows it on failure and hides it again on success.
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Log in"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    layout->addWidget(buttons);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("applicationVersion"));
    version_->setAlignment(Qt::AlignRight);
    QFont small = version_->font();
    // The version text is drawn at 85% of the default size; for example, 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    version_->setFont(small);
    layout->addWidget(version_);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::setApplicationVersion(QString const& version)
{
    // The raw text is kept in a property so applicationVersion() returns exactly what was set,
    // apart from the label's display.
    version_->setProperty("version", version);
    version_->setText(version);
}

QString LoginDialog::applicationVersion() const
{
    return version_->property("version").toString();
}

void LoginDialog::setServer(QString const& server)
{
    server_->setText(server);
}

void LoginDialog::setServerVisible(bool visible)
{
    server_->setVisible(visible);
    serverLabel_->setVisible(visible);
}

void LoginDialog::setUserName(QString const& userName)
{
    userName_->setText(userName);
    // With the name filled in, the password is the next thing to type.
    if (!userName.isEmpty())
        password_->setFocus();
}

QString LoginDialog::errorText() const
{
    return error_->text();
}

void LoginDialog::accept()
{
    const QString password = password_->text();
    // Cleared before the call, so the field is empty after every attempt, whether it succeeds or
    // fails.
    password_->clear();
    // Server and user name are trimmed; the password goes as typed. Without a log-in function,
    // every attempt fails with a fixed text.
    const QString error = login_ ? login_(server_->text().trimmed(), userName_->text().trimmed(), password)
                                 : tr("This client cannot log in.");
    if (!error.isEmpty()) {
        error_->setText(error);
        error_->show();
        password_->setFocus();
        // Returning without QDialog::accept keeps the dialog open for another try.
        return;
    }
    error_->clear();
    error_->hide();
    QDialog::accept();
}

} // namespace client
} // namespace vantor
