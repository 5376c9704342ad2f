/*
 * Builds, once per process, a host with one worker, one door and one HFE simulator reached over
 * loopback HTTPS, then starts its services and lets them settle. Each push stores card reads,
 * wakes the service and waits until it is idle.
 */
#include "bench/backend/ForwardingWorld.h"

#include "host/core/services/EntityService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>

using namespace vantor;

ForwardingWorld::ForwardingWorld()
{
    simulator = bed.startSimulator();
    bed.configureClientCertificate();
    worker = bed.addWorker("815");
    hfe = bed.addHfe(simulator->baseUrl(), 0, 1 << 30);
    reader = bed.addDoor(hfe, "GATE-01", 1);
    service = bed.makeService(10000);
    bed.env->lifecycleService->initializeServices();
    bed.settle();
}

ForwardingWorld& ForwardingWorld::get()
{
    static ForwardingWorld world;
    return world;
}

bool ForwardingWorld::push(int count, benchmark::State* state, qint64* elapsedNs)
{
    // Writing events directly into the entity service skips the host's event path, so the service
    // only learns of them through the notify below.
    auto& es = *std::static_pointer_cast<common::EntityService>(bed.env->entityService);
    if (state)
        state->PauseTiming();
    QList<std::tuple<int, int, int, QDateTime>> rows;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i)
        rows << std::make_tuple(1, worker->getId(), reader->getId(), now.addMSecs(i));
    const int last = es.insertEvents(rows);
    if (state)
        state->ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    bed.env->eventControlService->notifyEvents({last});
    bed.settle();
    if (elapsedNs)
        *elapsedNs += clock.nsecsElapsed();
    // Delivered only when the HFE's last received id reaches the id of the last stored read.
    return hfe->getLastReceivedEventId() == last;
}
