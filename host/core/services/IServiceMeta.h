#pragma once

#include <QObject>

namespace vexo {
namespace common {
namespace details {

// Base of every service's signal carrier.
class IServiceMeta : public QObject
{
    Q_OBJECT

public:
    explicit IServiceMeta(QObject* parent = nullptr);
    ~IServiceMeta() override;
};

} // namespace details
} // namespace common
} // namespace vexo
