#pragma once

#include "host/client/ValidationRule.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QLabel;

namespace vantor {
namespace client {

// A dialog's validation rules. validate() checks them all, marks the widgets of
// failing rules (style property "invalid") and shows the first failing message in
// the label; it answers whether no blocking rule fails.
class Validator
{
public:
    void addValidationRule(std::shared_ptr<ValidationRule> rule);
    void setLabel(QLabel* label);

    bool validate();
    // The messages of the failing rules, in rule order.
    QStringList failingMessages() const;
    QList<std::shared_ptr<ValidationRule>> const& rules() const { return rules_; }

private:
    QList<std::shared_ptr<ValidationRule>> rules_;
    QPointer<QLabel> label_;
};

} // namespace client
} // namespace vantor
