#pragma once

#include <QtGlobal>

namespace vexo {
namespace common {

// Handle of one handler registration. Registrations in this runtime are never
// disconnected one by one, so callers pass a null pointer; the type exists so
// that maps keyed by connections (callback clean-ups) can be written.
class DelegateConnection
{
public:
    DelegateConnection() = default;
    explicit DelegateConnection(quint64 id) : id_(id) {}

    quint64 id() const { return id_; }
    bool isValid() const { return id_ != 0; }

    friend bool operator<(DelegateConnection const& a, DelegateConnection const& b) { return a.id_ < b.id_; }
    friend bool operator==(DelegateConnection const& a, DelegateConnection const& b) { return a.id_ == b.id_; }

private:
    quint64 id_ = 0;
};

} // namespace common
} // namespace vexo
