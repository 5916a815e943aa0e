#include "tests/support/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/TestDatabase.h"

namespace {

// Writes all of `size` bytes; false when the peer is gone.
bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t written = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

std::uint16_t FaultProxy::DefaultServerPort() {
  const auto server = TestServer::FromEnvironment();
  return server ? server->Port() : 3050;
}

FaultProxy::FaultProxy(std::uint16_t server_port) : server_port_(server_port) {
  thread_ = std::thread([this] { Run(); });
}

FaultProxy::~FaultProxy() {
  stop_ = true;
  thread_.join();
  for (auto& link : links_) CloseLink(link);
}

std::string FaultProxy::DatabaseName(const std::string& path) const {
  return listener_.DatabaseName(path);
}

void FaultProxy::CutAll() {
  const int before = cuts_;
  cut_all_ = true;
  while (cuts_ == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FaultProxy::CloseLink(Link& link) {
  if (link.client >= 0) ::close(link.client);
  if (link.server >= 0) ::close(link.server);
  link.client = link.server = -1;
}

void FaultProxy::Run() {
  char buffer[65536];
  while (!stop_) {
    if (cut_all_.exchange(false)) {
      for (auto& link : links_) CloseLink(link);
      ++cuts_;
    }
    const std::int64_t limit = cut_at_server_bytes_;
    if (limit > 0 && server_bytes_ >= limit) {
      cut_at_server_bytes_ = 0;
      for (auto& link : links_) CloseLink(link);
      ++cuts_;
    }
    std::erase_if(links_, [](const Link& link) { return link.client < 0; });

    std::vector<pollfd> fds{{listener_.Fd(), POLLIN, 0}};
    // Silent, the links are not read: what they carry waits in the sockets.
    // A call waits on the link once either way holds bytes: the client's
    // request, or the server's answer to one already passed on.
    bool holding = false;
    for (const auto& link : links_)
      for (const int end : {link.client, link.server}) {
        int waiting = 0;
        if (silent_ && ::ioctl(end, FIONREAD, &waiting) == 0 && waiting > 0) holding = true;
      }
    holding_ = holding;
    if (!silent_)
      for (const auto& link : links_) {
        fds.push_back({link.client, POLLIN, 0});
        fds.push_back({link.server, POLLIN, 0});
      }
    if (::poll(fds.data(), fds.size(), 10) <= 0) continue;

    if (fds[0].revents & POLLIN) {
      ++accepted_;
      const auto [client, server] = listener_.AcceptLinked(server_port_, refuse_);
      if (client >= 0) links_.push_back({client, server});
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Link& link = links_[(i - 1) / 2];
      if (link.client < 0) continue;
      const bool from_server = (i - 1) % 2 == 1;
      const int from = from_server ? link.server : link.client;
      const int to = from_server ? link.client : link.server;
      // Stop at the byte where a cut is due, so that it falls exactly there.
      std::size_t want = sizeof buffer;
      const std::int64_t cut_at = cut_at_server_bytes_;
      if (from_server && cut_at > 0) {
        const std::int64_t left = cut_at - server_bytes_;
        if (left <= 0) continue;
        want =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(want)));
      }
      const ssize_t got = ::recv(from, buffer, want, 0);
      if (got <= 0 || !WriteAll(to, buffer, got)) {
        CloseLink(link);
        continue;
      }
      if (from_server) server_bytes_ += got;
    }
  }
}
