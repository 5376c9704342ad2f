#pragma once

#include "host/services/HostEnvironment.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace ioc {
class Injector;
}

namespace vantor {
namespace backend {
class SelvaranAPIService;
}

namespace host {

// The host program: one SQLite file, the plug-in's service made through the container,
// commands read line by line from standard input (see help()).
class HostProgram : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString databasePath;
        int requestTimeoutMs = 10000;
    };

    explicit HostProgram(Options options);
    ~HostProgram() override;

    static QString help();

public slots:
    // Runs one command line; "quit" ends the application.
    void execute(QString const& line);

private:
    void configure(QStringList const& arguments);
    void recordReads(QStringList const& arguments);
    void status();
    void say(QString const& text);

    Options options_;
    std::shared_ptr<HostEnvironment> environment_;
    std::shared_ptr<ioc::Injector> injector_;
    std::shared_ptr<backend::SelvaranAPIService> service_;
};

} // namespace host
} // namespace vantor
