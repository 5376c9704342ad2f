#pragma once

#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranConfigurationDialog.h"

#include <QDialog>

#include <memory>

namespace vantor {
namespace testing {

// A stand-in of the configuration dialog, made by the factory bound under the
// dialog interface with the service the injector helper finds.
class ProbeDialog : public QDialog, public common::ISelvaranConfigurationDialog
{
public:
    explicit ProbeDialog(std::shared_ptr<common::ISelvaranAPIService> service) : service_(std::move(service))
    {
        ++made;
    }
    bool initialize() override { return true; }
    QDialog* dialog() override { return this; }
    void setWindowFocus() override {}

    static inline int made = 0;
    std::shared_ptr<common::ISelvaranAPIService> service_;
};

} // namespace testing
} // namespace vantor
