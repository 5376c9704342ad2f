#pragma once

#include "host/core/api/CallbackBase.h"
#include "host/core/api/CallbackHolder.h"
#include "host/core/api/TypedCallbackCleaner.h"

#include <QDebug>
#include <QList>
#include <QMetaType>

#include <experimental/optional>
#include <memory>
#include <stdexcept>

namespace vantor {
namespace common {

template <typename T>
class Callback;

template <typename T>
using CallbackPtr = std::shared_ptr<Callback<T>>;

// A callback owned by a CallbackHolder (through its cleaner) and by whoever it was
// handed to. Destroying it cleans it up.
template <typename T>
class Callback : public CallbackBase<T>
{
public:
    Callback(std::function<void(T)> function, QUuid token, QObject* context)
        : CallbackBase<T>(std::move(function), token, context)
    {
        qDebug() << "Callback created: " << static_cast<void*>(this) << " - token: " << token;
        this->setContext(context);
    }

    ~Callback() override
    {
        this->clean([this]() { this->function = nullptr; });
    }

    // Makes a callback of the holder: the given token or a new one, the context may be
    // null. Throws std::runtime_error for a null holder (nothing is made).
    static CallbackPtr<T> createInCustomContext(CallbackHolder* holder, std::function<void(T)> function,
                                                QObject* context,
                                                std::experimental::optional<QUuid> token = std::experimental::nullopt)
    {
        if (!holder)
            throw std::runtime_error("Callbacks must belong to a valid holder instance.");
        CallbackPtr<T> callback(new Callback<T>(std::move(function), token ? *token : QUuid::createUuid(), context));
        auto self = std::static_pointer_cast<Callback<T>>(callback->shared_from_this());
        holder->registerCallback(std::make_shared<TypedCallbackCleaner<T>>(self));
        return callback;
    }
};

} // namespace common
} // namespace vantor

Q_DECLARE_METATYPE(vantor::common::CallbackPtr<QList<int>>)
