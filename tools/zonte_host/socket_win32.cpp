// The client sockets of socket.h with Winsock 2 (Windows).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "tools/zonte_host/socket.h"

namespace zonte::tools {

namespace {

// Winsock is started once, when the first socket is connected, and stays
// started until the process ends.
bool StartWinsock(std::string& error) {
  // The static's initializer runs once even across threads, and its result is kept, so a failed
  // start is reported on every Connect and never retried.
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) error = "Winsock does not start (error " + std::to_string(started) + ")";
  return started == 0;
}

std::string ErrorText(int code) {
  struct TKnown {
    int code;
    const char* text;
  };
  // Fixed texts for the codes that connects, sends and name lookups commonly give; any other code
  // is shown by number. On Winsock, getaddrinfo returns these same codes, so lookup errors are
  // worded here too.
  static const TKnown kKnown[] = {
      {WSAECONNREFUSED, "Connection refused"},
      {WSAECONNRESET, "Connection reset by peer"},
      {WSAECONNABORTED, "Connection aborted"},
      {WSAETIMEDOUT, "Connection timed out"},
      {WSAEHOSTUNREACH, "No route to host"},
      {WSAENETUNREACH, "Network is unreachable"},
      {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
      {WSAEMSGSIZE, "Message too long"},
      {WSAHOST_NOT_FOUND, "Name or service not known"},
      {WSATRY_AGAIN, "Temporary failure in name resolution"},
      {WSANO_DATA, "No address associated with hostname"},
      {WSATYPE_NOT_FOUND, "Servname not supported for ai_socktype"},
  };
  for (const TKnown& known : kKnown)
    if (known.code == code) return known.text;
  return "Winsock error " + std::to_string(code);
}

// A connect that gives up after timeoutMs: started without blocking, then
// waited for. 0 on success, else the Winsock error.
int ConnectWithin(SOCKET s, const addrinfo& address, uint32_t timeoutMs) {
  // Non-blocking mode is on only for the connect, so the wait can be bounded, and is switched off
  // again on success.
  u_long on = 1, off = 0;
  if (ioctlsocket(s, FIONBIO, &on) != 0) return WSAGetLastError();
  int code = 0;
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    code = WSAGetLastError();
    // WSAEWOULDBLOCK means the connect is under way; any other error is returned at once.
    if (code == WSAEWOULDBLOCK) {
      // Winsock reports a failed connect among the exceptions, not as writable.
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval limit{static_cast<long>(timeoutMs / 1000),
                    static_cast<long>(timeoutMs % 1000 * 1000)};
      // Winsock ignores select's first argument. A result of 0 means the timeout passed with
      // neither set ready.
      int ready = select(0, nullptr, &writable, &failed, &limit);
      int size = sizeof code;
      if (ready == SOCKET_ERROR)
        code = WSAGetLastError();
      else if (ready == 0)
        code = WSAETIMEDOUT;
      else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0)
        code = WSAGetLastError();
      else if (code == 0 && FD_ISSET(s, &failed))
        code = WSAECONNREFUSED;
    }
  }
  if (code == 0 && ioctlsocket(s, FIONBIO, &off) != 0) code = WSAGetLastError();
  return code;
}

}  // namespace

bool TClientSocket::Connect(TTransport transport, const std::string& host, const std::string& port,
                            uint32_t timeoutMs, std::string& error) {
  Close();
  if (!StartWinsock(error)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = transport == TTransport::kTcp ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); code != 0) {
    error = "cannot resolve " + host + ": " + ErrorText(code);
    return false;
  }
  error = "no address of " + host;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      error = ErrorText(WSAGetLastError());
      continue;
    }
    if (int code = ConnectWithin(s, *a, timeoutMs); code != 0) {
      error = ErrorText(code);
      closesocket(s);
      continue;
    }
    // Winsock takes these timeouts as a DWORD of milliseconds rather than a timeval.
    DWORD limit = timeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    handle_ = static_cast<uintptr_t>(s);
    break;
  }
  freeaddrinfo(found);
  return IsOpen();
}

bool TClientSocket::Send(std::string_view bytes, std::string& error) {
  const SOCKET s = static_cast<SOCKET>(handle_);
  size_t done = 0;
  do {
    // send takes an int length, so each call sends at most 1 << 30 bytes: 3 GiB goes in three
    // calls. The do/while still sends once for an empty string, which on UDP is an empty datagram.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 30));
    int n = send(s, bytes.data() + done, chunk, 0);
    if (n == SOCKET_ERROR) {
      // A send that runs past SO_SNDTIMEO fails with WSAETIMEDOUT, which the table words as a
      // timeout.
      error = ErrorText(WSAGetLastError());
      return false;
    }
    done += static_cast<size_t>(n);
  } while (done < bytes.size());
  return true;
}

bool TClientSocket::ReceiveUntilClosed(std::string& data, size_t limit, std::string& error) {
  const SOCKET s = static_cast<SOCKET>(handle_);
  char buffer[4096];
  for (;;) {
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n == SOCKET_ERROR) {
      error = ErrorText(WSAGetLastError());
      return false;
    }
    // 0 is the peer's orderly close of the connection.
    if (n == 0) return true;
    // Bytes past limit are read and dropped: with limit 10 and 8 bytes kept, a full buffer appends
    // 2, and after that it appends 0.
    data.append(buffer, std::min(static_cast<size_t>(n), limit - std::min(limit, data.size())));
  }
}

void TClientSocket::Close() {
  // handle_ is reset, so the destructor's Close after an explicit one does nothing.
  if (handle_ != kNoSocket) closesocket(static_cast<SOCKET>(handle_));
  handle_ = kNoSocket;
}

}  // namespace zonte::tools
