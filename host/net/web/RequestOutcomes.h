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
        bool succeededSinceFailure = false; // a request succeeded after the last failure
    };

    static RequestOutcomes& shared();

    void recordFailure(QString const& url, QString const& cause);
    void recordSuccess(QString const& url);
    // The latest failure and success of the URLs at or under baseUrl (baseUrl itself,
    // or baseUrl followed by a path).
    Outcome under(QString const& baseUrl) const;
    void clear();

private:
    struct Entry {
        Outcome outcome;
        // The order of the records: times of one millisecond do not tell which was last.
        quint64 failureOrder = 0;
        quint64 successOrder = 0;
    };
    mutable std::mutex mutex_;
    QMap<QString, Entry> outcomes_;
    quint64 recorded_ = 0;
};

} // namespace common
} // namespace vexo
