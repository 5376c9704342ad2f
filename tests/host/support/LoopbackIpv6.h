#pragma once

#include <string>

namespace vantor {
namespace testing {

// Why a test cannot listen on ::1 here (IPv6 may be off on the loopback device); empty
// when it can.
std::string loopbackIpv6Missing();

} // namespace testing
} // namespace vantor
