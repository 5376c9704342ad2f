#pragma once

#include <QString>

namespace vantor {
namespace common {

// Helpers for user data.
class UserHelper
{
public:
    // A PIN of `length` decimal digits (1 to 32; other lengths are clamped), every
    // digit from the system's cryptographic random source, uniformly.
    static QString generatePIN(int length);
};

} // namespace common
} // namespace vantor
