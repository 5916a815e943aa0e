// Winsock first on Windows: windows.h would bring the older one.
#include "testkit/LoopbackRelay.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// The few socket calls that differ between the two systems.
#ifdef _WIN32
using Native = SOCKET;
using AddressLength = int;
constexpr int kSendFlags = 0;
void CloseSocket(Native socket) { closesocket(socket); }
bool BytesWaiting(Native socket) {
  u_long waiting = 0;
  return ioctlsocket(socket, FIONREAD, &waiting) == 0 && waiting > 0;
}
// Which of the sockets can be read (or have closed), after at most `wait`.
std::vector<bool> Readable(const std::vector<Native>& sockets, std::chrono::milliseconds wait) {
  fd_set readable;
  FD_ZERO(&readable);
  for (const Native socket : sockets) FD_SET(socket, &readable);
  // Run waits at most 10 ms, so the microseconds (10 ms is 10000) stay below the full second that
  // would belong in the first field.
  timeval timeout = {0, static_cast<long>(wait.count() * 1000)};
  std::vector<bool> ready(sockets.size(), false);
  if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) return ready;
  for (std::size_t i = 0; i < sockets.size(); ++i) ready[i] = FD_ISSET(sockets[i], &readable);
  return ready;
}
#else
using Native = int;
using AddressLength = socklen_t;
// Without this flag, a send to a peer that has closed would raise SIGPIPE and by default end the
// process; with it the send fails and Flush returns false.
constexpr int kSendFlags = MSG_NOSIGNAL;
void CloseSocket(Native socket) { ::close(socket); }
bool BytesWaiting(Native socket) {
  int waiting = 0;
  return ::ioctl(socket, FIONREAD, &waiting) == 0 && waiting > 0;
}
std::vector<bool> Readable(const std::vector<Native>& sockets, std::chrono::milliseconds wait) {
  std::vector<pollfd> fds;
  for (const Native socket : sockets) fds.push_back({socket, POLLIN, 0});
  std::vector<bool> ready(sockets.size(), false);
  if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) return ready;
  // A hang-up or an error counts as readable too, so that Run's recv meets it and closes the link.
  for (std::size_t i = 0; i < fds.size(); ++i)
    ready[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return ready;
}
#endif

Native ToNative(std::intptr_t socket) { return static_cast<Native>(socket); }

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Gives both systems one sign of failure, -1, which the callers test as below zero.
std::intptr_t NewSocket() {
  const Native socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
  if (socket == INVALID_SOCKET) return -1;
#endif
  return static_cast<std::intptr_t>(socket);
}

// Sends what is due; false when the peer is gone.
template <typename Queue>
bool Flush(Native to, Queue& queue, Clock::time_point now) {
  // Run stamps each entry with its arrival plus one fixed delay, so due times never fall along the
  // queue and the first entry not yet due ends the pass. A failed send leaves the queue as it was,
  // part-sent entry included; Run then closes the link, so nothing is sent twice.
  std::size_t done = 0;
  for (; done < queue.size() && queue[done].due <= now; ++done) {
    const std::string& bytes = queue[done].bytes;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto n =
          ::send(to, bytes.data() + sent, static_cast<int>(bytes.size() - sent), kSendFlags);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
  }
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

}  // namespace

LoopbackRelay::LoopbackRelay(const std::string& what, std::uint16_t server_port,
                             std::chrono::microseconds delay, std::chrono::seconds lifetime)
    : server_port_(server_port),
      delay_(std::min<std::chrono::microseconds>(delay, std::chrono::seconds(1))),
      end_of_life_(Clock::now() + lifetime) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  listener_ = NewSocket();
  sockaddr_in address = Loopback(0);
  if (listener_ < 0 ||
      ::bind(ToNative(listener_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(ToNative(listener_), 16) != 0) {
    // The destructor does not run for a constructor that throws, so the socket and the Winsock
    // start are undone here.
    if (listener_ >= 0) CloseSocket(ToNative(listener_));
#ifdef _WIN32
    WSACleanup();
#endif
    throw std::runtime_error(what + " cannot listen");
  }
  AddressLength length = sizeof address;
  ::getsockname(ToNative(listener_), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last: Run uses the listener from its own thread at once, and a throw above leaves no
  // running thread behind.
  thread_ = std::thread([this] { Run(); });
}

LoopbackRelay::~LoopbackRelay() {
  // Run sees the flag at its next pass. Only after the join may this thread touch links_ and the
  // listener, which Run uses without a lock.
  stop_ = true;
  thread_.join();
  CloseAll();
  CloseSocket(ToNative(listener_));
#ifdef _WIN32
  WSACleanup();
#endif
}

std::string LoopbackRelay::DatabaseName(const std::string& path) const {
  return "127.0.0.1/" + std::to_string(port_) + ":" + path;
}

void LoopbackRelay::CutAll() {
  // The links are the relay thread's to close, so the cut is asked for by flag and awaited by
  // count. The count is read before the flag is raised: the other way round, Run could cut in
  // between and the wait would miss it.
  const int before = cuts_;
  cut_all_ = true;
  while (cuts_ == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackRelay::Close(Link& link) {
  if (link.client >= 0) CloseSocket(ToNative(link.client));
  if (link.server >= 0) CloseSocket(ToNative(link.server));
  // The -1 marks the link as closed and makes a second Close do nothing. The entry itself stays in
  // links_ until Run erases it.
  link.client = link.server = -1;
}

void LoopbackRelay::CloseAll() {
  for (Link& link : links_) Close(link);
}

void LoopbackRelay::Accept() {
  const Native accepted = ::accept(ToNative(listener_), nullptr, nullptr);
  const auto client = static_cast<std::intptr_t>(accepted);
#ifdef _WIN32
  if (accepted == INVALID_SOCKET) return;
#else
  if (client < 0) return;
#endif
  // Counted before the refusal and before the connection to the server, so clients turned away are
  // in the count too.
  ++accepted_;
  if (refuse_) {
    CloseSocket(accepted);
    return;
  }
  const std::intptr_t server = NewSocket();
  sockaddr_in address = Loopback(server_port_);
  if (server < 0 ||
      ::connect(ToNative(server), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    CloseSocket(accepted);
    if (server >= 0) CloseSocket(ToNative(server));
    return;
  }
  // Each message goes at once, as between the client and the server.
  const int yes = 1;
  for (const std::intptr_t end : {client, server})
    ::setsockopt(ToNative(end), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
  Link link;
  link.client = client;
  link.server = server;
  links_.push_back(std::move(link));
}

// One thread does all the work on the links. Each pass makes the cuts asked for, drops closed
// links, waits, reads what arrived into the queues and sends what has come due.
void LoopbackRelay::Run() {
  std::string buffer(65536, '\0');
  while (!stop_ && Clock::now() < end_of_life_) {
    if (cut_all_.exchange(false)) {
      CloseAll();
      // Raised after the sockets are closed, so that CutAll returns to find them closed.
      ++cuts_;
    }
    const std::int64_t limit = cut_at_server_bytes_;
    if (limit > 0 && server_bytes_ >= limit) {
      // Zero means no limit, so each limit set cuts once.
      cut_at_server_bytes_ = 0;
      CloseAll();
      ++cuts_;
    }
    // Links are erased only here, before the watched list is built: its places map to indexes in
    // links_, which must hold until the reads are done.
    std::erase_if(links_, [](const Link& link) { return link.client < 0; });

    // Silent, the links are neither read nor written: what they carry
    // waits in the sockets. A call waits on the relay once either way
    // holds bytes: the client's request, or the server's answer to one
    // already passed on.
    const bool silent = silent_;
    bool holding = false;
    if (silent)
      for (const Link& link : links_)
        holding =
            holding || BytesWaiting(ToNative(link.client)) || BytesWaiting(ToNative(link.server));
    holding_ = holding;

    // Wait until the next held bytes are due, or something arrives.
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(10);
    // The listener has place 0 and link k has places 1 + 2k (client) and 2 + 2k (server). Place 4
    // thus leads below to links_[1], and 3 % 2 == 1 makes it the server's end. While silent, only
    // the listener is watched, so clients are still accepted.
    std::vector<Native> watched{ToNative(listener_)};
    if (!silent)
      for (const Link& link : links_) {
        for (const auto* queue : {&link.to_server, &link.to_client})
          if (!queue->empty()) next = std::min(next, queue->front().due);
        watched.push_back(ToNative(link.client));
        watched.push_back(ToNative(link.server));
      }
    // Rounded up, since with 2.3 ms left a wait of 2 would be followed by passes with no wait
    // until the bytes were due. A time already past is raised to 0, because poll takes a negative
    // wait as endless.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    const std::vector<bool> ready = Readable(watched, std::max(wait, std::chrono::milliseconds(0)));
    const Clock::time_point now = Clock::now();

    // A new link goes to the end of links_, so the places in `ready` still fit the older ones. It
    // comes before the loop takes references, which growth of the vector could invalidate.
    if (ready[0]) Accept();
    for (std::size_t i = 1; i < ready.size(); ++i) {
      if (!ready[i]) continue;
      Link& link = links_[(i - 1) / 2];
      // Both ends can be ready in one pass; if reading the client has just closed the link, its
      // server end is skipped.
      if (link.client < 0) continue;
      const bool from_server = (i - 1) % 2 == 1;
      // Stop at the byte where a cut is due, so that it falls exactly there.
      std::int64_t want = static_cast<std::int64_t>(buffer.size());
      const std::int64_t cut_at = cut_at_server_bytes_;
      if (from_server && cut_at > 0) {
        // With the cut at 1000 and 900 bytes received, at most 100 are read. Another link's server
        // end ready in the same pass then finds 0 left and is passed over, and the next pass cuts.
        const std::int64_t left = cut_at - server_bytes_;
        if (left <= 0) continue;
        want = std::min(left, want);
      }
      const auto got = ::recv(ToNative(from_server ? link.server : link.client), buffer.data(),
                              static_cast<int>(want), 0);
      if (got <= 0) {
        Close(link);
        continue;
      }
      (from_server ? link.to_client : link.to_server)
          .push_back({now + delay_, buffer.substr(0, static_cast<std::size_t>(got))});
      if (from_server) {
        server_bytes_ += got;
        // An answer: the server speaks after the client did.
        if (link.client_spoke_last) ++round_trips_;
      }
      // An answer read in three pieces is one round trip: the first piece clears this, and only
      // the client's next bytes set it again.
      link.client_spoke_last = !from_server;
    }
    // Bytes queued before the silence stay queued as well, and go out, overdue, in the first pass
    // after it ends.
    if (silent) continue;
    for (Link& link : links_)
      if (link.client >= 0 && (!Flush(ToNative(link.server), link.to_server, now) ||
                               !Flush(ToNative(link.client), link.to_client, now)))
        Close(link);
  }
}
