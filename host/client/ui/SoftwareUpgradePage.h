#pragma once

#include "host/client/ui/ISoftwareUpgradePage.h"

#include <QWidget>

class QLabel;

namespace vantor {
namespace client {

// The software-upgrade page: the installed version and whether an upgrade waits.
// This client takes its upgrades from the system's packages, so it never offers one.
class SoftwareUpgradePage : public QWidget, public common::ISoftwareUpgradePage
{
    Q_OBJECT

public:
    explicit SoftwareUpgradePage(QWidget* parent = nullptr);
    ~SoftwareUpgradePage() override;

    void setApplicationVersion(QString const& version) override;
    QString applicationVersion() const;

private:
    QLabel* version_;
};

} // namespace client
} // namespace vantor
