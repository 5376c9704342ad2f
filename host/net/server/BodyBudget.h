#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantor {
namespace server {

// The memory the server's request bodies may hold across all connections, counted by
// the bytes that have arrived and are held until their request is answered (never by
// what a head announces). Before each read of a body a connection asks for room; when
// there is none it waits in line, unread, and goes on once room is made.
//
// The rules, so that no address can hold other addresses' requests in line:
// - The first 64 KiB of every body (every ordinary call) may use the whole budget; the
//   rest of a body only the first three quarters of it: a quarter is always left for
//   small bodies, which never wait behind large ones.
// - While a connection of another address waits in line, an address that holds half of
//   the budget or more gets no more room.
// - The first connection in line whose address is within its share may read past the
//   budget to the end of its body, one connection at a time, so that the bodies
//   waiting can always finish.
//
// Connections are known by an id; the loop's thread alone uses it.
class BodyBudget
{
public:
    static constexpr std::uint64_t smallBody = 64 * 1024;

    explicit BodyBudget(std::uint64_t total);

    std::uint64_t total() const { return total_; }
    // Bytes held by all connections, and by one address.
    std::uint64_t held() const { return held_; }
    std::uint64_t heldBy(std::string const& address) const;

    // How many more bytes of its body (at most wanted) the connection may read now; 0:
    // none, it waits in line (wait()).
    std::uint64_t room(std::uint64_t id, std::string const& address, std::uint64_t wanted) const;
    // The connection holds this many bytes of its body now (they arrived; may pass the
    // budget, as bytes that came with a head do).
    void hold(std::uint64_t id, std::string const& address, std::uint64_t bytes);
    // Its request was answered or the connection closed: holds nothing, leaves the line.
    void release(std::uint64_t id);

    // Joins the line (once).
    void wait(std::uint64_t id, std::string const& address);
    void leave(std::uint64_t id);
    bool isWaiting(std::uint64_t id) const;
    std::size_t waitingCount() const { return line_.size(); }
    // The connections of the line that may read now, in line order; they leave it.
    std::vector<std::uint64_t> admit();

private:
    struct Holder {
        std::string address;
        std::uint64_t bytes = 0;
    };
    struct Waiter {
        std::uint64_t id;
        std::string address;
    };
    // Whether a connection of an address other than this one waits.
    bool othersWait(std::string const& address) const;
    bool overShare(std::string const& address) const;
    // The connection the first rule gives the way past the budget now (0: none).
    std::uint64_t firstWithinShare() const;

    const std::uint64_t total_;
    std::uint64_t held_ = 0;
    std::unordered_map<std::uint64_t, Holder> holders_;
    std::map<std::string, std::uint64_t> byAddress_;
    std::deque<Waiter> line_;
    std::map<std::string, int> waitingByAddress_;
    // The connection reading past the budget (0: none).
    std::uint64_t beyond_ = 0;
};

} // namespace server
} // namespace vantor
