#pragma once

#include "host/client/framework/EntityDisplay.h"

#include <QByteArray>
#include <QCoreApplication>

namespace vantor {
namespace client {
namespace core {

// The text translated in a context of its own (stored names the host translates).
class LocalizedStringDisplay : public EntityDisplay
{
public:
    explicit LocalizedStringDisplay(QByteArray context) : context_(std::move(context)) {}

    QVariant display(QVariant const& value) const override
    {
        const QByteArray text = value.toString().toUtf8();
        return QCoreApplication::translate(context_.constData(), text.constData());
    }

private:
    QByteArray context_;
};

} // namespace core
} // namespace client
} // namespace vantor
