#pragma once

#include "backend/SelvaranAPIService.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Sending helpers the service's concerns share.
namespace vantor {
namespace backend {

// The base URL directly followed by the path. (Joined, not filled into a pattern: a
// base URL with an escape such as "%2F" stays as it is.)
inline QString endpoint(QString const& baseUrl, QString const& path)
{
    return baseUrl + path;
}

template <typename T>
bool SelvaranAPIService::postAndWait(QString const& url, T const& record, std::function<void(bool)> onResult,
                                     QString* cause)
{
    bool accepted = false;
    auto failure = cause ? std::make_shared<QString>() : nullptr;
    invoker_->postDataList<T>(url, QList<T>{record}, failure)
        ->onResultAvailable(
            [&accepted, onResult](bool ok) {
                accepted = ok;
                if (onResult)
                    onResult(ok);
            },
            true)
        ->runSync(false);
    if (!accepted && cause)
        *cause = *failure;
    return accepted;
}

} // namespace backend
} // namespace vantor
