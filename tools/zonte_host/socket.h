// Client sockets for zonte-host's deliveries: a TCP stream or the peer of UDP
// datagrams, found by host name and port. Each operating system has its own
// source (socket_posix.cpp, socket_win32.cpp); no other file sees an OS header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zonte::tools {

enum class TTransport { kTcp, kUdp };

class TClientSocket {
 public:
  TClientSocket() = default;
  ~TClientSocket() { Close(); }
  TClientSocket(const TClientSocket&) = delete;
  TClientSocket& operator=(const TClientSocket&) = delete;

  // Resolves host and connects to the first of its addresses that accepts
  // within timeoutMs (TCP), or fixes the peer of the datagrams (UDP). Later
  // sends and receives wait at most timeoutMs as well. False with the reason
  // in error when no address could be used.
  bool Connect(TTransport transport, const std::string& host, const std::string& port,
               uint32_t timeoutMs, std::string& error);
  // TCP: every byte, in order; UDP: one datagram holding the bytes.
  bool Send(std::string_view bytes, std::string& error);
  // TCP: what the peer sends until it closes the connection; only the first
  // limit bytes are kept, the rest is read and dropped.
  bool ReceiveUntilClosed(std::string& data, size_t limit, std::string& error);
  bool IsOpen() const { return handle_ != kNoSocket; }
  void Close();

 private:
  // Both a POSIX descriptor (-1) and a Winsock SOCKET (INVALID_SOCKET) fit.
  static constexpr uintptr_t kNoSocket = ~uintptr_t{0};
  uintptr_t handle_ = kNoSocket;
};

}  // namespace zonte::tools
