// Delivery of sent blocks to files, TCP and UDP peers and HTTP servers.
#include "tools/zonte_host/deliver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/ascii.h"
#include "encoding/output_format.h"
#include "framework/data_source_id.h"
#include "tools/zonte_host/socket.h"

namespace zonte::tools {

namespace {

// Only the status line and headers of an answer are looked at.
constexpr size_t kAnswerLimit = 64 * 1024;

// Accepts one to five decimal digits with a value from 1 to 65535. "80" passes, while "0",
// "65536", "+80" and "123456" fail. The length cap keeps the value below 100000, so it cannot
// overflow.
bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// "HOST:PORT", "[IPV6]:PORT", or without ":PORT" when defaultPort is given.
void ReadAuthority(std::string_view authority, const char* defaultPort, TDeliveryTarget& target) {
  const std::string where = " in " + target.text;
  std::string_view port;
  // In the bracketed form the host is what lies between "[" and the first "]", stored without
  // brackets, and only ":PORT" or nothing may follow. "[::1]:8080" gives host "::1" and port
  // "8080".
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) throw std::runtime_error("unclosed [" + where);
    target.host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') throw std::runtime_error("text after ]" + where);
    if (!rest.empty())
      port = rest.substr(1);
    else if (!defaultPort)
      throw std::runtime_error("no port" + where);
  } else {
    // In the unbracketed form a second colon means an IPv6 address without brackets and is
    // refused. With no colon at all, find and rfind both give npos and the whole text is the host.
    size_t colon = authority.find(':');
    if (colon != authority.rfind(':'))
      throw std::runtime_error("an IPv6 address goes in brackets" + where);
    target.host = authority.substr(0, colon);
    if (colon != std::string_view::npos)
      port = authority.substr(colon + 1);
    else if (!defaultPort)
      throw std::runtime_error("no port" + where);
  }
  if (target.host.empty()) throw std::runtime_error("no host" + where);
  // An empty port, as in "host:", also takes the default when there is one; without a default it
  // stays empty and IsPort rejects it.
  target.port = port.empty() && defaultPort ? defaultPort : std::string(port);
  if (!IsPort(target.port))
    throw std::runtime_error("the port is not a number from 1 to 65535" + where);
}

}  // namespace

TDeliveryTarget ParseDeliveryTarget(std::string_view option) {
  // Splits at the first "=", so the target itself may contain "="; "=x" and text without "=" are
  // refused.
  size_t equals = option.find('=');
  if (equals == std::string_view::npos || equals == 0)
    throw std::runtime_error("--deliver takes NAME=TARGET, not " + std::string(option));
  TDeliveryTarget target;
  target.dataSource = option.substr(0, equals);
  target.text = option.substr(equals + 1);
  if (target.text.empty()) throw std::runtime_error("no target for " + target.dataSource);

  size_t schemeEnd = target.text.find("://");
  // Text without "://" is taken as a file path, whatever other characters it holds.
  if (schemeEnd == std::string::npos) {
    target.kind = TTargetKind::kFile;
    target.path = target.text;
    return target;
  }
  const std::string scheme = AsciiLower(std::string_view(target.text).substr(0, schemeEnd));
  std::string_view rest = std::string_view(target.text).substr(schemeEnd + 3);
  if (scheme == "tcp" || scheme == "udp") {
    target.kind = scheme == "tcp" ? TTargetKind::kTcp : TTargetKind::kUdp;
    if (rest.find('/') != std::string_view::npos)
      throw std::runtime_error("a " + scheme + " target has no path: " + target.text);
    ReadAuthority(rest, nullptr, target);
  } else if (scheme == "http") {
    target.kind = TTargetKind::kHttp;
    size_t slash = rest.find('/');
    ReadAuthority(rest.substr(0, slash), "80", target);
    target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  } else {
    throw std::runtime_error("unknown kind of target " + scheme +
                             ":// (file, tcp://, udp:// or http://)");
  }
  return target;
}

std::string_view ContentTypeOfFormat(int formatIndex) {
  return encoding::FormatInfoOf(encoding::OutputFormatOf(formatIndex)).contentType;
}

std::string HttpPostRequest(const TDeliveryTarget& target, std::string_view contentType,
                            std::string_view body) {
  // The host is stored without brackets, so a colon in it marks an IPv6 address, which the Host
  // header must bracket again. The port is always written, even 80.
  const bool ipv6 = target.host.find(':') != std::string::npos;
  std::string request = "POST " + target.path + " HTTP/1.1\r\n";
  request += "Host: " + (ipv6 ? "[" + target.host + "]" : target.host) + ":" + target.port + "\r\n";
  request += "User-Agent: zonte-host\r\n";
  request += "Content-Type: " + std::string(contentType) + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // Connection: close has the server end the connection after its answer, which is how
  // ReceiveUntilClosed in DeliverTo knows the answer is complete.
  request += "Connection: close\r\n\r\n";
  request += body;
  return request;
}

int HttpStatus(std::string_view answer, std::string& reason) {
  for (;;) {
    // "HTTP/1.1 200 OK": the version, a blank, three digits, a blank, the phrase.
    if (answer.size() < 12 || answer.substr(0, 5) != "HTTP/" || answer[8] != ' ') return 0;
    int status = 0;
    for (size_t i = 9; i < 12; ++i) {
      if (answer[i] < '0' || answer[i] > '9') return 0;
      status = status * 10 + (answer[i] - '0');
    }
    size_t lineEnd = answer.find("\r\n");
    // A final status, or one below 100, ends the search. The phrase runs from index 12 to the line
    // end, without its leading blank: "HTTP/1.1 404 Not Found\r\n" gives 404 and "Not Found".
    if (status >= 200 || status < 100) {
      std::string_view phrase = answer.substr(
          12, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - 12);
      if (!phrase.empty() && phrase[0] == ' ') phrase.remove_prefix(1);
      reason = phrase;
      return status;
    }
    // An interim 1xx answer ends with a blank line, and the next answer starts after it. "HTTP/1.1
    // 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" goes round once more and returns 200.
    size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return 0;
    answer.remove_prefix(headEnd + 4);
  }
}

// There is one channel per --deliver option, so a data source named twice has two channels. blocks
// counts every block handed to the channel, delivered or not.
struct TDeliveries::TChannel {
  TDeliveryTarget target;
  uint32_t dataSourceId;
  unsigned blocks = 0;
  TClientSocket socket;  // TCP and UDP: kept between blocks
  std::FILE* file = nullptr;
};

TDeliveries::TDeliveries(const std::vector<TDeliveryTarget>& targets, std::string contentType,
                         uint32_t timeoutMs)
    : contentType_(std::move(contentType)), timeoutMs_(timeoutMs) {
  for (const TDeliveryTarget& target : targets) {
    auto channel = std::make_unique<TChannel>();
    channel->target = target;
    // The host knows its data sources by the identifiers the plug-in sends to.
    channel->dataSourceId = DataSourceIdOf(target.dataSource);
    channels_.push_back(std::move(channel));
  }
}

TDeliveries::~TDeliveries() {
  for (auto& channel : channels_)
    if (channel->file) std::fclose(channel->file);
}

void TDeliveries::Deliver(uint32_t dataSourceId, std::string_view block) {
  for (auto& channel : channels_) {
    if (channel->dataSourceId != dataSourceId) continue;
    // The count rises before the attempt, so failure messages number blocks from 1 per channel,
    // failed ones included.
    ++channel->blocks;
    std::string error;
    if (DeliverTo(*channel, block, error)) continue;
    ++failures_;
    std::fprintf(stderr, "zonte-host: block %u for %s (%u bytes) not delivered to %s: %s\n",
                 channel->blocks, channel->target.dataSource.c_str(),
                 static_cast<unsigned>(block.size()), channel->target.text.c_str(), error.c_str());
  }
}

void TDeliveries::ReportIdleTargets() const {
  for (const auto& channel : channels_)
    if (channel->blocks == 0)
      std::fprintf(stderr, "zonte-host: the plug-in sent no block to %s, nothing went to %s\n",
                   channel->target.dataSource.c_str(), channel->target.text.c_str());
}

bool TDeliveries::DeliverTo(TChannel& channel, std::string_view block, std::string& error) {
  const TDeliveryTarget& target = channel.target;
  switch (target.kind) {
    case TTargetKind::kFile: {
      // The file is opened at the first block in append-binary mode and kept open until the
      // destructor. If fopen fails, file stays null and the next block tries again.
      if (!channel.file) channel.file = std::fopen(target.path.c_str(), "ab");
      if (!channel.file) {
        error = std::strerror(errno);
        return false;
      }
      // The flush after every block makes a write error surface with that block rather than at a
      // later block or at fclose.
      if (std::fwrite(block.data(), 1, block.size(), channel.file) != block.size() ||
          std::fflush(channel.file) != 0) {
        error = std::strerror(errno);
        return false;
      }
      return true;
    }
    case TTargetKind::kTcp:
    case TTargetKind::kUdp: {
      const TTransport transport =
          target.kind == TTargetKind::kTcp ? TTransport::kTcp : TTransport::kUdp;
      // A socket left closed by a failed connect or send is connected again here for the next
      // block.
      if (!channel.socket.IsOpen() &&
          !channel.socket.Connect(transport, target.host, target.port, timeoutMs_, error))
        return false;
      if (channel.socket.Send(block, error)) return true;
      channel.socket.Close();  // the next block connects again
      return false;
    }
    case TTargetKind::kHttp: {
      // Each block is one POST on its own connection. At most kAnswerLimit bytes of the answer are
      // read.
      TClientSocket socket;
      std::string answer;
      if (!socket.Connect(TTransport::kTcp, target.host, target.port, timeoutMs_, error) ||
          !socket.Send(HttpPostRequest(target, contentType_, block), error) ||
          !socket.ReceiveUntilClosed(answer, kAnswerLimit, error))
        return false;
      std::string reason;
      const int status = HttpStatus(answer, reason);
      if (status == 0) {
        error = "the receiver gave no HTTP answer";
        return false;
      }
      // Only 2xx counts as delivered; a redirect is not followed but fails with its status and
      // reason.
      if (status < 200 || status > 299) {
        error = "the receiver answered " + std::to_string(status) + " " + reason;
        return false;
      }
      return true;
    }
  }
  // Reached only for a kind outside the four enumerators, since every case returns.
  error = "unknown kind of target";
  return false;
}

}  // namespace zonte::tools
