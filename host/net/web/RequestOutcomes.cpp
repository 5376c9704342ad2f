/*
 * Keeps, per URL and under one mutex, the time and cause of the latest failure and the time of the
 * latest success. under() merges every URL below a base into one Outcome. A counter orders the
 * records, so the latest is chosen even when times tie.
 */
#include "host/net/web/RequestOutcomes.h"

namespace vexo {
namespace common {

namespace {
// Bounds the record when URLs keep changing: a full record starts afresh.
constexpr int maxEntries = 1024;

} // namespace

RequestOutcomes& RequestOutcomes::shared()
{
    static RequestOutcomes outcomes;
    return outcomes;
}

void RequestOutcomes::recordFailure(QString const& url, QString const& cause)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A new URL arriving when 1024 are held wipes the whole record; updating a URL already held
    // never does.
    if (outcomes_.size() >= maxEntries && !outcomes_.contains(url))
        outcomes_.clear();
    Entry& entry = outcomes_[url];
    // Failures are stamped in local time and successes in UTC, and under() converts only the
    // success.
    entry.outcome.lastFailure = QDateTime::currentDateTime();
    entry.outcome.cause = cause;
    entry.failureOrder = ++recorded_;
}

void RequestOutcomes::recordSuccess(QString const& url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (outcomes_.size() >= maxEntries && !outcomes_.contains(url))
        outcomes_.clear();
    Entry& entry = outcomes_[url];
    // Kept in UTC, which needs no time-zone look-up per request; given out in local time.
    entry.outcome.lastSuccess = QDateTime::currentDateTimeUtc();
    entry.successOrder = ++recorded_;
}

RequestOutcomes::Outcome RequestOutcomes::under(QString const& baseUrl) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Outcome result;
    quint64 failureOrder = 0;
    quint64 successOrder = 0;
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    for (auto it = outcomes_.constBegin(); it != outcomes_.constEnd(); ++it) {
        const QString& url = it.key();
        if (!url.startsWith(base) || (url.size() > base.size() && url.at(base.size()) != QLatin1Char('/')))
            continue;
        if (it->failureOrder > failureOrder) {
            failureOrder = it->failureOrder;
            result.lastFailure = it->outcome.lastFailure;
            result.cause = it->outcome.cause;
        }
        if (it->successOrder > successOrder) {
            successOrder = it->successOrder;
            result.lastSuccess = it->outcome.lastSuccess.toLocalTime();
        }
    }
    // This stays false when no failure was recorded, even after successes.
    result.succeededSinceFailure = successOrder > failureOrder && failureOrder > 0;
    return result;
}

void RequestOutcomes::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.clear();
}

} // namespace common
} // namespace vexo
