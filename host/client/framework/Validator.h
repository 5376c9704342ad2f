#pragma once

#include "host/client/framework/ValidationRule.h"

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
//
// The dialog may also report an error of its own (showError): the label shows it
// above the rules' message until the dialog clears it; validation never overwrites
// it, and it does not keep the dialog from being accepted.
class Validator
{
public:
    void addValidationRule(std::shared_ptr<ValidationRule> rule);
    void setLabel(QLabel* label);

    bool validate();
    // The dialog's own error, shown until clearError() (a new one replaces it).
    void showError(QString const& text);
    void clearError();
    QString error() const { return error_; }
    // The messages of the failing rules, in rule order.
    QStringList failingMessages() const;
    QList<std::shared_ptr<ValidationRule>> const& rules() const { return rules_; }

private:
    // The label: the dialog's error, then the first failing rule's message.
    void showMessages();

    QList<std::shared_ptr<ValidationRule>> rules_;
    QPointer<QLabel> label_;
    QString error_;
    QString ruleMessage_; // of the last validation
};

} // namespace client
} // namespace vantor
