// The client sockets of socket.h with BSD sockets (Linux).
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/zonte_host/socket.h"

namespace zonte::tools {

namespace {

std::string ErrorText(int code) {
  return std::strerror(code);
}

// A connect that gives up after timeoutMs: started without blocking, then
// waited for. 0 on success, else the errno value.
int ConnectWithin(int fd, const addrinfo& address, uint32_t timeoutMs) {
  // The socket is non-blocking only for the connect, so the wait can be bounded. The old flags are
  // restored on success; on failure the caller closes the descriptor.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  int code = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    code = errno;
    // EINPROGRESS means the connect is under way: poll waits for writability, restarting on EINTR
    // with the full timeout. SO_ERROR then holds the connect's own result. Any other errno is
    // returned at once.
    if (code == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&wait, 1, static_cast<int>(timeoutMs));
      } while (ready < 0 && errno == EINTR);
      socklen_t size = sizeof code;
      if (ready < 0)
        code = errno;
      else if (ready == 0)
        code = ETIMEDOUT;
      else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0)
        code = errno;
    }
  }
  if (code == 0 && fcntl(fd, F_SETFL, flags) < 0) code = errno;
  return code;
}

}  // namespace

bool TClientSocket::Connect(TTransport transport, const std::string& host, const std::string& port,
                            uint32_t timeoutMs, std::string& error) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = transport == TTransport::kTcp ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0) {
    error = "cannot resolve " + host + ": " + gai_strerror(code);
    return false;
  }
  // Preset for an empty address list; each failing address overwrites it, so the error reported is
  // the last address's.
  error = "no address of " + host;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) {
      error = ErrorText(errno);
      continue;
    }
    if (int code = ConnectWithin(fd, *a, timeoutMs); code != 0) {
      error = ErrorText(code);
      close(fd);
      continue;
    }
    // These limits bound later sends and receives: 2500 ms becomes 2 s plus 500000 µs.
    timeval limit{static_cast<time_t>(timeoutMs / 1000),
                  static_cast<suseconds_t>(timeoutMs % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    handle_ = static_cast<uintptr_t>(fd);
    break;
  }
  freeaddrinfo(found);
  return IsOpen();
}

bool TClientSocket::Send(std::string_view bytes, std::string& error) {
  const int fd = static_cast<int>(handle_);
  size_t done = 0;
  // With do/while, an empty string still makes one send call, which on UDP sends an empty
  // datagram; partial TCP sends continue from done.
  do {
    // MSG_NOSIGNAL: a peer that has gone away is an error here, not SIGPIPE.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A send that runs past SO_SNDTIMEO fails with EAGAIN or EWOULDBLOCK and is worded as a
      // timeout.
      error = errno == EAGAIN || errno == EWOULDBLOCK ? "Connection timed out" : ErrorText(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  } while (done < bytes.size());
  return true;
}

bool TClientSocket::ReceiveUntilClosed(std::string& data, size_t limit, std::string& error) {
  const int fd = static_cast<int>(handle_);
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno == EAGAIN || errno == EWOULDBLOCK ? "Connection timed out" : ErrorText(errno);
      return false;
    }
    // recv returns 0 when the peer closes the connection in order.
    if (n == 0) return true;
    // Bytes past limit are read and dropped: with limit 10 and 8 bytes already kept, a 4096-byte
    // read appends 2, and after that it appends 0.
    data.append(buffer, std::min(static_cast<size_t>(n), limit - std::min(limit, data.size())));
  }
}

void TClientSocket::Close() {
  // handle_ is reset, so a second Close, such as the destructor's, does nothing.
  if (handle_ != kNoSocket) close(static_cast<int>(handle_));
  handle_ = kNoSocket;
}

}  // namespace zonte::tools
