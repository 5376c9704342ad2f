#pragma once

#include "tests/server/support/ServerTestBed.h"

namespace benchserver {

// The bench's host: a configuration of a realistic size (two HFEs with two doors each)
// and the password hash at its production strength.
struct ServerWorld : vantor::testing::ServerTestBed {
    ServerWorld() : ServerTestBed(2, vantor::common::AuthenticationService::defaultPasswordIterations) {}
};

// Runs the benchmarks on a thread of their own (as the server's request threads run)
// while the main thread serves Qt's events.
int runBenchmarks(int argc, char** argv);

} // namespace benchserver
