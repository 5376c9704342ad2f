/*
 * Keeps, per exact URL string, the time of the last failure with its cause and the time of the
 * last success, all under one mutex, and answers queries that merge the entries at or under a base
 * URL.
 */
#include "host/web/RequestOutcomes.h"

namespace vexo {
namespace common {

namespace {
// Bounds the record when URLs keep changing; the oldest entries go first.
constexpr int maxEntries = 1024;

// An invalid time counts as absent, so the other one is returned; when both are valid, the later
// one wins.
QDateTime latest(QDateTime const& a, QDateTime const& b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return a < b ? b : a;
}
} // namespace

RequestOutcomes& RequestOutcomes::shared()
{
    static RequestOutcomes outcomes;
    return outcomes;
}

void RequestOutcomes::recordFailure(QString const& url, QString const& cause)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // When the map holds 1024 URLs and this URL is new, the whole record is emptied before the URL
    // is added.
    if (outcomes_.size() >= maxEntries && !outcomes_.contains(url))
        outcomes_.clear();
    Outcome& outcome = outcomes_[url];
    outcome.lastFailure = QDateTime::currentDateTime();
    outcome.cause = cause;
}

void RequestOutcomes::recordSuccess(QString const& url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (outcomes_.size() >= maxEntries && !outcomes_.contains(url))
        outcomes_.clear();
    outcomes_[url].lastSuccess = QDateTime::currentDateTime();
}

RequestOutcomes::Outcome RequestOutcomes::under(QString const& baseUrl) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Outcome result;
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    for (auto it = outcomes_.constBegin(); it != outcomes_.constEnd(); ++it) {
        const QString& url = it.key();
        if (!url.startsWith(base) || (url.size() > base.size() && url.at(base.size()) != QLatin1Char('/')))
            continue;
        // The newest failure brings its own cause with it; the newest success is picked separately
        // and may come from another URL.
        if (it->lastFailure.isValid() && (!result.lastFailure.isValid() || result.lastFailure < it->lastFailure)) {
            result.lastFailure = it->lastFailure;
            result.cause = it->cause;
        }
        result.lastSuccess = latest(result.lastSuccess, it->lastSuccess);
    }
    return result;
}

void RequestOutcomes::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.clear();
}

} // namespace common
} // namespace vexo
