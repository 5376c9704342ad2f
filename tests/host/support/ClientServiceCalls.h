#pragma once

#include "host/client/framework/InjectorHelper.h"
#include "host/core/tasks/AsyncTask.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

// Calls to the client services as the card dialog makes them, shared by the tests
// that reach those services locally and over the host's server.
namespace vantor {
namespace testing {

// Runs the call to its end and hands back its result; a stored failure is rethrown.
template <typename T>
T run(std::shared_ptr<vexo::common::AsyncFunction<T>> const& function)
{
    function->runSync();
    if (auto error = function->getStoredException())
        std::rethrow_exception(error);
    EXPECT_TRUE(function->resultAvailable());
    return function->getResult();
}

// Runs a call that must fail and hands back its failure's text ("no failure" when
// nothing was stored). A failed call carries no result besides its failure.
template <typename T>
std::string failure(std::shared_ptr<vexo::common::AsyncFunction<T>> const& function)
{
    function->runSync();
    EXPECT_FALSE(function->resultAvailable());
    try {
        if (auto error = function->getStoredException())
            std::rethrow_exception(error);
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no failure";
}

// The service the dialog would get from the client's injector helper.
template <typename I>
std::shared_ptr<I> service()
{
    return client::InjectorHelper::getInstance({})->inject<I>();
}

// A PNG image of the given size in one colour.
inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace testing
} // namespace vantor
