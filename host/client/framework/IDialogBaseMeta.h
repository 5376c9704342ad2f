#pragma once

#include <QObject>

namespace vantor {
namespace common {
namespace details {

// Base of every dialog interface's meta object (its signal carrier).
class IDialogBaseMeta : public QObject
{
    Q_OBJECT

public:
    explicit IDialogBaseMeta(QObject* parent = nullptr);
    ~IDialogBaseMeta() override;
};

} // namespace details
} // namespace common
} // namespace vantor
