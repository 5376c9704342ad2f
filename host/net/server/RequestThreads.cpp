#include "host/net/server/RequestThreads.h"

namespace vantor {
namespace server {

RequestThreads::RequestThreads(std::size_t maxThreads, Handler handler, Done done,
                               std::atomic<bool> const& stopping)
    : pool_(maxThreads), handler_(std::move(handler)), done_(std::move(done)), stopping_(stopping)
{
}

void RequestThreads::serve(ConnectionReader& reader)
{
    pool_.enqueue([this, &reader] { run(reader); });
}

void RequestThreads::run(ConnectionReader& reader)
{
    for (int served = 1;; ++served) {
        ConnectionReader::After after = ConnectionReader::After::Close;
        try {
            after = handler_(reader.connection());
        } catch (...) {
            after = ConnectionReader::After::Close;
        }
        reader.answered(after);
        if (!reader.writeAnswer() || after != ConnectionReader::After::Keep || stopping_ || served >= maxInARow)
            break;
        if (pool_.waiting() > 0) {
            // Others wait for a thread: a next request that has already arrived whole
            // waits behind them (sparing the way through the loop); any other goes
            // back to the loop.
            if (!reader.nextRequestArrived(std::chrono::milliseconds(0), quickRequestBytes))
                break;
            pool_.finishing();
            serve(reader);
            return;
        }
        if (!reader.nextRequestArrived(nextRequestWait, quickRequestBytes))
            break;
    }
    // The loop may hand this thread the connection's next request at once.
    pool_.finishing();
    done_(reader);
}

} // namespace server
} // namespace vantor
