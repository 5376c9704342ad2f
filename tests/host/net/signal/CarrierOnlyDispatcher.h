#pragma once

#include "host/net/dispatcher/IDispatcher.h"

namespace vantor {
namespace testing {

// A dispatcher that dispatches nothing: only its signal carrier matters, through which a
// test has the signal server send its clients signals.
class CarrierOnlyDispatcher : public server::IDispatcher
{
public:
    CarrierOnlyDispatcher() { meta_ = new server::details::IDispatcherMeta(); }
    ~CarrierOnlyDispatcher() override { delete meta_; }
    bool canDispatch(QString const&, QString const&) override { return false; }
    void doDispatch(QString const&, QString const&, QString const&, std::experimental::optional<QUuid>,
                    std::experimental::optional<int>, Responder) override
    {
    }
    void initSignalConnections() override {}
};

} // namespace testing
} // namespace vantor
