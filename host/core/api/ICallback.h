#pragma once

#include "host/core/tasks/DelegateConnection.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>

namespace vantor {
namespace common {

// A subscriber's function that the host calls back later, possibly many times, until
// the callback is removed (cleaned up, or its context object destroyed).
class ICallback : public std::enable_shared_from_this<ICallback>
{
public:
    virtual ~ICallback() = default;

    virtual QUuid getToken() const = 0;
    // True once cleaned up or once the context object was destroyed: no further calls.
    virtual bool isRemoved() const = 0;
    // A step run once when the callback is cleaned up.
    virtual vexo::common::DelegateConnection addCleanup(std::function<void()> cleanup) = 0;
    virtual void removeCleanup(vexo::common::DelegateConnection const& connection) = 0;
    // Removes the callback: waits for running calls, runs the clean-up steps and drops
    // the subscriber's function. Later calls do nothing.
    virtual void doCleanup() = 0;
    virtual QObject* getContext() const = 0;
    virtual bool isContextDestroyed() const = 0;
    virtual void setContext(QObject* context) = 0;
    // Cleans the other callback up when this one is.
    virtual void cleanupWithOther(std::weak_ptr<ICallback> other) = 0;
};

} // namespace common
} // namespace vantor
