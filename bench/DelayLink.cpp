/*
 * Forwards TCP bytes between accepted clients and a server, holding each chunk it reads for a
 * fixed delay. The constructor starts one thread, whose loop in Run keeps the connections as local
 * state, so they need no lock. A pass of that loop accepts, queues what has arrived with its due
 * time, then writes what is due. The destructor sets a flag and joins the thread.
 */
#include "bench/DelayLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one end, to be written to the other once they are due.
struct Held {
  Clock::time_point due;
  std::string bytes;
};

// One connection through the link: the client's end, the server's end, and
// what each way holds.
struct Connection {
  int client = -1;
  int server = -1;
  std::deque<Held> to_server, to_client;
  bool client_spoke_last = false;  // for counting the server's answers
  bool open() const { return client >= 0; }
  // Resetting both to -1 makes a second call harmless and turns open() false.
  void Close() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
    client = server = -1;
  }
};

// Writes what is due; false when the peer is gone.
bool Flush(int fd, std::deque<Held>& queue, Clock::time_point now) {
  // One delay applies to all entries, so the queue is in due order and the loop can stop at the
  // first that is not due.
  while (!queue.empty() && queue.front().due <= now) {
    const std::string& bytes = queue.front().bytes;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    queue.pop_front();
  }
  return true;
}

}  // namespace

DelayLink::DelayLink(std::chrono::microseconds delay, std::uint16_t server_port,
                     std::chrono::seconds lifetime)
    : delay_(std::min<std::chrono::microseconds>(delay, std::chrono::seconds(1))),
      server_port_(server_port),
      end_of_life_(Clock::now() + lifetime) {
  thread_ = std::thread([this] { Run(); });
}

// The flag goes first: Run tests it once a pass, and its poll waits about 50 ms at most.
DelayLink::~DelayLink() {
  stop_ = true;
  thread_.join();
}

std::string DelayLink::DatabaseName(const std::string& path) const {
  return listener_.DatabaseName(path);
}

void DelayLink::Run() {
  std::vector<Connection> connections;
  char buffer[65536];
  while (!stop_ && Clock::now() < end_of_life_) {
    // Removal comes before fds is built, because the index arithmetic below needs both lists in
    // step.
    std::erase_if(connections, [](const Connection& c) { return !c.open(); });
    // Sleep until the next byte is due, or something arrives.
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(50);
    for (const auto& c : connections)
      for (const auto* queue : {&c.to_server, &c.to_client})
        if (!queue->empty()) next = std::min(next, queue->front().due);
    std::vector<pollfd> fds{{listener_.Fd(), POLLIN, 0}};
    for (const auto& c : connections) {
      fds.push_back({c.client, POLLIN, 0});
      fds.push_back({c.server, POLLIN, 0});
    }
    // Rounded up: 0.4 ms cut to 0 would make poll return at once, again and again, until the bytes
    // are due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    const Clock::time_point now = Clock::now();

    if (fds[0].revents & POLLIN) {
      const auto [client, server] = listener_.AcceptLinked(server_port_);
      if (client >= 0) connections.push_back({client, server, {}, {}, false});
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      // Entry 0 is the listener, then client and server alternate: entry 4 gives 3 / 2 = 1 and 3 %
      // 2 = 1, the second connection's server. A connection accepted in this pass has no entry
      // until the next.
      Connection& c = connections[(i - 1) / 2];
      if (!c.open() || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const bool from_server = (i - 1) % 2 == 1;
      const ssize_t got = ::recv(from_server ? c.server : c.client, buffer, sizeof buffer, 0);
      if (got <= 0) {
        c.Close();
        continue;
      }
      (from_server ? c.to_client : c.to_server)
          .push_back({now + delay_, std::string(buffer, static_cast<std::size_t>(got))});
      // An answer: the server speaks after the client did.
      if (from_server && c.client_spoke_last) ++round_trips_;
      // An answer read in several pieces counts once, as only the first piece follows the client.
      c.client_spoke_last = !from_server;
    }
    for (auto& c : connections)
      if (c.open() && (!Flush(c.server, c.to_server, now) || !Flush(c.client, c.to_client, now)))
        c.Close();
  }
  for (auto& c : connections) c.Close();
}
