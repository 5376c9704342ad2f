/*
 * Keeps a dialog's rules sorted by order and checks them, marking the widgets of failing rules
 * through the "invalid" style property. The label shows the dialog's own error, then the first
 * failing message. validate() refreshes ruleMessage_, the error setters refresh error_, and both
 * redraw the label through showMessages.
 */
#include "host/client/framework/Validator.h"

#include "host/client/framework/StyleHelper.h"

#include <QLabel>

#include <algorithm>

namespace vantor {
namespace client {

void Validator::addValidationRule(std::shared_ptr<ValidationRule> rule)
{
    if (!rule)
        return;
    rules_.append(std::move(rule));
    // stable_sort keeps rules of equal order in the sequence they were added: A, B, C with orders
    // 0, 1, 0 end as A, C, B.
    std::stable_sort(rules_.begin(), rules_.end(), [](auto const& a, auto const& b) { return a->order() < b->order(); });
}

void Validator::setLabel(QLabel* label)
{
    label_ = label;
    if (!error_.isEmpty())
        showMessages();
}

void Validator::showError(QString const& text)
{
    error_ = text;
    showMessages();
}

void Validator::clearError()
{
    error_.clear();
    showMessages();
}

void Validator::showMessages()
{
    if (!label_)
        return;
    QStringList shown;
    for (QString const& text : {error_, ruleMessage_})
        if (!text.isEmpty())
            shown << text;
    label_->setText(shown.join(QLatin1Char('\n')));
}

QStringList Validator::failingMessages() const
{
    QStringList messages;
    for (auto const& rule : rules_)
        if (!rule->check())
            messages << rule->message();
    return messages;
}

bool Validator::validate()
{
    bool valid = true;
    QString first;
    // A widget is marked while any of its marking rules fails.
    QList<QWidget*> marked;
    // Every widget of a checked rule is collected, so a widget whose rules now pass has its mark
    // cleared.
    QList<QWidget*> checked;
    for (auto const& rule : rules_) {
        const bool ok = rule->check();
        if (auto widget = rule->widget()) {
            if (!checked.contains(widget))
                checked << widget;
            if (!ok && rule->marksWidget() && !marked.contains(widget))
                marked << widget;
        }
        if (ok)
            continue;
        // Only the first failing rule's message is kept, blocking or not.
        if (first.isEmpty())
            first = rule->message();
        if (rule->isBlocking())
            valid = false;
    }
    for (auto widget : checked)
        uihelper::setStyleProperty(widget, "invalid", marked.contains(widget), true);
    ruleMessage_ = first;
    showMessages();
    return valid;
}

} // namespace client
} // namespace vantor
