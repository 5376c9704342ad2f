#pragma once

#include "host/programs/app/HostProgram.h"

#include <QCommandLineParser>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantor {
namespace host {

// The host program's command line, read whole and checked before anything starts:
// what the program does (start a host, show its help or its version) with the options
// it starts with, or the error that ends it with exit status 2. Every file it names is
// looked at here (the database's first bytes, the key file, the certificates and the
// server's key); none is made, and a named pipe is never opened.
class HostCommandLine
{
public:
    enum class Action { Start, Help, HelpAll, Version, Error };

    // arguments: as the program got them, its own name first.
    explicit HostCommandLine(QStringList const& arguments);

    Action action() const { return action_; }
    // With Error: what is wrong, naming the option and the file or value
    // ("--timeout soon: needs a positive number of milliseconds").
    QString error() const { return error_; }
    static constexpr int errorExitStatus = 2;

    // The help (--help): the program's options and the host's commands.
    QString helpText() const;
    // The help with Qt's own options (--help-all): printed, and the program ends with 0.
    [[noreturn]] void showHelpAll();

    HostProgram::Options const& options() const { return options_; }
    // The key file of stored passwords; empty: the one the host's settings name.
    QString keyFile() const { return keyFile_; }
    // CAs trusted beside the system's for the HFEs' certificates.
    QList<QSslCertificate> const& trustedAuthorities() const { return authorities_; }
    // Time limit of one request to an HFE in ms; 0: not given.
    int timeoutMs() const { return timeoutMs_; }
    // --company-admin-query on or off, when given.
    std::optional<bool> companyAdminQuery() const { return companyAdminQuery_; }
    bool verbose() const { return verbose_; }

private:
    void read(QStringList const& arguments);
    bool fail(QString const& text);
    bool readFiles();
    bool readServer();

    QCommandLineParser parser_;
    QStringList arguments_;
    Action action_ = Action::Error;
    QString error_;
    HostProgram::Options options_;
    QString keyFile_;
    QList<QSslCertificate> authorities_;
    int timeoutMs_ = 0;
    std::optional<bool> companyAdminQuery_;
    bool verbose_ = false;
};

} // namespace host
} // namespace vantor
