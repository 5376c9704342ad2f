#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <mutex>

namespace vexo {
namespace common {

// The process's record of how the latest requests to each URL ended: the last failure
// (its cause and time) and the last success. The web-service base writes it; a host
// reads it to tell an operator why a server is not being reached.
class RequestOutcomes
{
public:
    struct Outcome {
        QDateTime lastFailure; // invalid: none yet
        QString cause;         // of the last failure
        QDateTime lastSuccess; // invalid: none yet
    };

    static RequestOutcomes& shared();

    void recordFailure(QString const& url, QString const& cause);
    void recordSuccess(QString const& url);
    // The latest failure and success of the URLs at or under baseUrl (baseUrl itself,
    // or baseUrl followed by a path).
    Outcome under(QString const& baseUrl) const;
    void clear();

private:
    mutable std::mutex mutex_;
    QMap<QString, Outcome> outcomes_;
};

} // namespace common
} // namespace vexo
