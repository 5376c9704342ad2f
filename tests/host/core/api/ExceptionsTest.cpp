/*
 * Checks the exception types that carry errors between host and client. APIException pairs a code
 * with a message and a description taken from its code constant. extractFromExceptionPtr turns
 * only an APIException into a code and a text. AccessDeniedException is caught as a
 * RemoteException, and RequestCanceledException as a QException.
 */
#include "host/core/api/APIException.h"
#include "host/core/api/AccessDeniedException.h"
#include "host/core/api/RequestCanceledException.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantor::common;

namespace {

TEST(ExceptionsTest, ApiErrorTravelsAsCodeAndSeparatedMessage)
{
    // InvalidData is a pair whose first member is the code and whose second is the description.
    const APIException raised(APIException::InvalidData, QStringLiteral("Invalid data."));
    EXPECT_EQ(raised.getCode(), APIException::InvalidData.first);
    EXPECT_STREQ(raised.what(), "Invalid data.");

    const auto extracted = APIException::extractFromExceptionPtr(std::make_exception_ptr(raised));
    ASSERT_TRUE(bool(extracted));
    EXPECT_EQ(extracted->first, APIException::InvalidData.first);
    // The client side splits the message at the separator and gets both texts back.
    const QStringList parts = extracted->second.split(APIException::MessageSeparator);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QStringLiteral("Invalid data."));
    EXPECT_EQ(parts[1], APIException::InvalidData.second);
    // The constructor taking code, message and description rebuilds an exception equal in message
    // and description to the one raised.
    const APIException rebuilt(extracted->first, parts[0], parts[1]);
    EXPECT_EQ(rebuilt.getMessage(), raised.getMessage());
    EXPECT_EQ(rebuilt.getDescription(), raised.getDescription());
}

TEST(ExceptionsTest, OnlyApiErrorsAreExtracted)
{
    // An empty pointer, a standard exception and an AccessDeniedException all give an empty
    // result.
    EXPECT_FALSE(bool(APIException::extractFromExceptionPtr(std::exception_ptr())));
    EXPECT_FALSE(bool(APIException::extractFromExceptionPtr(std::make_exception_ptr(std::runtime_error("x")))));
    EXPECT_FALSE(bool(APIException::extractFromExceptionPtr(
        std::make_exception_ptr(AccessDeniedException(QStringLiteral("Access denied"))))));
    EXPECT_TRUE(bool(APIException::extractFromExceptionPtr(std::make_exception_ptr(
        APIException(APIException::NotSupported, QStringLiteral("Missing administrator."))))));
}

TEST(ExceptionsTest, FamilyIsCaughtAsRemoteException)
{
    try {
        throw AccessDeniedException(QStringLiteral("Authentication required"));
    } catch (RemoteException const& error) {
        EXPECT_EQ(error.getMessage(), QStringLiteral("Authentication required"));
        // getTypeName gives the bare class name, without namespace.
        EXPECT_EQ(error.getTypeName(), QStringLiteral("AccessDeniedException"));
        EXPECT_STREQ(error.what(), "Authentication required");
    }
    try {
        throw RequestCanceledException(QStringLiteral("Request cancelled"));
    } catch (QException const& error) {
        EXPECT_STREQ(error.what(), "Request cancelled");
    }
}

} // namespace
