/*
 * Checks the container's exception types on their own, without an injector: the text each one
 * returns from what, the standard bases it can be caught as, and which family base catches it.
 * Keyed variants are templates over a Named key. A handler for one key does not catch the same
 * exception thrown for another, while the family base catches both.
 */
#include "di/CircularDependencyException.h"
#include "di/OutOfScopeException.h"
#include "di/PartialBindingException.h"
#include "di/UnboundException.h"
#include "di/Named.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct KeyA {};
struct KeyB {};
using A = ioc::Named<KeyA>;
using B = ioc::Named<KeyB>;

// One value per family base that caughtFamily tries.
enum class Family { Unbound, Circular, OutOfScope, Partial };

struct ExceptionCase {
    const char* label;
    std::function<void()> raise;
    std::string text;
    Family family;
};

// Returns which family handler (tried from the most derived family) catches it.
Family caughtFamily(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const ioc::UnboundException&) {
        return Family::Unbound;
    } catch (const ioc::CircularDependencyException&) {
        return Family::Circular;
    } catch (const ioc::OutOfScopeException&) {
        return Family::OutOfScope;
    } catch (const ioc::PartialBindingException&) {
        return Family::Partial;
    } catch (...) {
    }
    // Reached when nothing or a foreign exception was thrown; the return value only completes the
    // function, since the recorded failure already fails the test.
    ADD_FAILURE() << "not a container family";
    return Family::Unbound;
}

TEST(ContainerExceptions, TextsAndTheBasesThatCatchThem)
{
    // A given name is placed between the fixed prefix and the final period, so an empty name
    // leaves just a space before the period.
    const ExceptionCase cases[] = {
        {"unbound, default name", [] { throw ioc::UnboundExceptionFor<A>(ioc::unnamed()); },
         "Request for unbound interface unnamed.", Family::Unbound},
        {"unbound, empty name", [] { throw ioc::UnboundExceptionFor<A>(""); },
         "Request for unbound interface .", Family::Unbound},
        {"unbound, base class", [] { throw ioc::UnboundException("svc"); },
         "Request for unbound interface svc.", Family::Unbound},
        {"circular", [] { throw ioc::CircularDependencyExceptionFor<A>(); },
         "Request for unbound interface.", Family::Circular},
        {"circular, other key", [] { throw ioc::CircularDependencyExceptionFor<B>(); },
         "Request for unbound interface.", Family::Circular},
        {"out of scope", [] { throw ioc::OutOfScopeException(); }, "Out of dependency scope.",
         Family::OutOfScope},
        {"partial", [] { throw ioc::PartialBindingExceptionFor<A>(); }, "Binding is incomplete.",
         Family::Partial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const ioc::Exception& e) {
            // what returns a C string, and comparing it with the std::string text makes EXPECT_EQ
            // compare contents, not pointers.
            EXPECT_EQ(e.what(), c.text);
        }
        EXPECT_THROW(c.raise(), std::runtime_error);
        EXPECT_THROW(c.raise(), std::exception);
        // The unbound and the circular texts begin alike, yet their handlers differ.
        EXPECT_EQ(caughtFamily(c.raise), c.family);
    }
}

// The inner handler for the other key must not match, and the outer family handler catches the
// exception so it does not escape the test.
TEST(ContainerExceptions, KeyedVariantsAreToldApartByType)
{
    EXPECT_THROW(throw ioc::UnboundExceptionFor<A>("x"), ioc::UnboundExceptionFor<A>);
    bool caughtAsOtherKey = false;
    try {
        try {
            throw ioc::UnboundExceptionFor<A>("x");
        } catch (const ioc::UnboundExceptionFor<B>&) {
            caughtAsOtherKey = true;
        }
    } catch (const ioc::UnboundException&) {
    }
    EXPECT_FALSE(caughtAsOtherKey);

    bool circularCaughtAsOther = false;
    try {
        try {
            throw ioc::CircularDependencyExceptionFor<B>();
        } catch (const ioc::CircularDependencyExceptionFor<A>&) {
            circularCaughtAsOther = true;
        }
    } catch (const ioc::CircularDependencyException&) {
    }
    EXPECT_FALSE(circularCaughtAsOther);
}

// Copies of keyed and plain exceptions return the same text as the original.
TEST(ContainerExceptions, ACopyKeepsItsText)
{
    ioc::UnboundExceptionFor<A> original("svc");
    ioc::UnboundExceptionFor<A> copy = original;
    EXPECT_STREQ(copy.what(), "Request for unbound interface svc.");
    ioc::OutOfScopeException scope;
    ioc::OutOfScopeException scopeCopy(scope);
    EXPECT_STREQ(scopeCopy.what(), "Out of dependency scope.");
}

} // namespace
