#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

LoopbackListener::LoopbackListener(const std::string& what) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Port 0 lets the system pick a free port; getsockname below learns which one, for DatabaseName
  // to give out.
  sockaddr_in address = Loopback(0);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 16) != 0) {
    ::close(fd_);
    throw std::runtime_error(what + " cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::string LoopbackListener::DatabaseName(const std::string& path) const {
  return "127.0.0.1/" + std::to_string(port_) + ":" + path;
}

// Blocks until a client comes. Whatever fails after that closes what was opened here, so {-1, -1}
// leaves the caller nothing to close.
std::pair<int, int> LoopbackListener::AcceptLinked(std::uint16_t server_port, bool refuse) {
  const int client = ::accept(fd_, nullptr, nullptr);
  if (client < 0) return {-1, -1};
  if (refuse) {
    ::close(client);
    return {-1, -1};
  }
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(server_port);
  if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(client);
    ::close(server);
    return {-1, -1};
  }
  const int yes = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return {client, server};
}
