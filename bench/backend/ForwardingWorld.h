#pragma once

#include "backend/SelvaranAPIService.h"
#include "host/core/entity/Entities.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/backend/support/SyncTestBed.h"

#include <memory>

namespace benchmark {
class State;
}

// A configured host forwarding the card reads of one door to one HFE simulator over
// loopback HTTPS with the client certificate; made once per process.
struct ForwardingWorld {
    vantor::testing::SyncTestBed bed;
    std::unique_ptr<vantor::hfesim::HfeSimulator> simulator;
    std::shared_ptr<vantor::db::Selvaran_HFE> hfe;
    std::shared_ptr<vantor::db::Reader> reader;
    std::shared_ptr<vantor::db::User> worker;
    std::shared_ptr<vantor::backend::SelvaranAPIService> service;

    ForwardingWorld();
    static ForwardingWorld& get();

    // Stores count card reads (outside the timing when a state is given), lets the
    // service push them and waits until it is idle; false when not all were delivered.
    // elapsedNs: adds the time from the trigger until the service is idle.
    bool push(int count, benchmark::State* state = nullptr, qint64* elapsedNs = nullptr);
};
