// Winsock first: windows.h would bring the older one.
#include "tests/windows/SilentLink.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace {

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

bool SendAll(SOCKET to, const char* data, int size) {
  // send may take only part of the data, so the rest is offered again until nothing is left.
  while (size > 0) {
    const int sent = send(to, data, size, 0);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

}  // namespace

SilentLink::SilentLink(unsigned short server_port) : server_port_(server_port) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system choose a free one; getsockname below tells which.
  sockaddr_in address = Loopback(0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0)
    throw std::runtime_error("the silent link cannot listen");
  int length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, as the thread uses the listener at once.
  thread_ = std::thread([this] { Run(); });
}

SilentLink::~SilentLink() {
  // The thread has to end before the sockets are closed, as it works on them and on pairs_ without
  // a lock. When idle it looks at stop_ about every 10 ms.
  stop_ = true;
  thread_.join();
  for (const Pair& pair : pairs_) {
    closesocket(pair.client);
    closesocket(pair.server);
  }
  closesocket(listener_);
  WSACleanup();
}

std::string SilentLink::DatabaseName(const std::string& path) const {
  // Firebird's host/port:path form, so the client connects to this listener and not to the server
  // itself.
  return "127.0.0.1/" + std::to_string(port_) + ":" + path;
}

void SilentLink::Run() {
  char buffer[65536];
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    bool holding = false;
    for (const Pair& pair : pairs_) {
      // Either way: the program's request, or the server's answer to one.
      for (const SOCKET end : {pair.client, pair.server}) {
        u_long waiting = 0;
        // FIONREAD counts the bytes that can be read without taking them, so held data is noticed
        // and can still pass on once the link is no longer silent.
        if (silent_ && ioctlsocket(end, FIONREAD, &waiting) == 0 && waiting > 0) holding = true;
      }
      // Silent, the pairs are not read: what they carry waits in the sockets.
      if (!silent_) {
        FD_SET(pair.client, &readable);
        FD_SET(pair.server, &readable);
      }
    }
    holding_ = holding;
    timeval wait = {0, 10000};
    // After 10 ms without traffic the loop starts over, so changes of stop_ and silent_ are seen.
    // The listener is in the set in silence too, so new connections are still accepted.
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    if (FD_ISSET(listener_, &readable)) {
      const SOCKET client = accept(listener_, nullptr, nullptr);
      if (client != INVALID_SOCKET) {
        const SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = Loopback(server_port_);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
          closesocket(client);
          closesocket(server);
        } else {
          const BOOL yes = TRUE;
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
                     sizeof yes);
          setsockopt(server, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
                     sizeof yes);
          // The new sockets are not in this round's set, so their first bytes are read in a later
          // one.
          pairs_.push_back({client, server});
        }
      }
    }
    for (Pair& pair : pairs_) {
      for (const bool from_server : {false, true}) {
        const SOCKET from = from_server ? pair.server : pair.client;
        const SOCKET to = from_server ? pair.client : pair.server;
        if (from == INVALID_SOCKET || !FD_ISSET(from, &readable)) continue;
        const int got = recv(from, buffer, sizeof buffer, 0);
        // 0 means that this end closed and a negative number that the read failed; either way both
        // ends are closed, so the other side sees the loss.
        if (got <= 0 || !SendAll(to, buffer, got)) {
          closesocket(pair.client);
          closesocket(pair.server);
          // Only marked here and erased after the loop, as erasing would upset the walk over
          // pairs_.
          pair.client = pair.server = INVALID_SOCKET;
          break;
        }
      }
    }
    std::erase_if(pairs_, [](const Pair& pair) { return pair.client == INVALID_SOCKET; });
  }
}
