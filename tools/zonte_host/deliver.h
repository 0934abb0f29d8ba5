// Delivery of the blocks the plug-in sends to data sources: zonte-host hands
// each block to the receivers named for its data source on the command line
// (--deliver NAME=TARGET): a file it is appended to, a TCP stream, UDP
// datagrams, or an HTTP server that takes one POST per block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zonte::tools {

enum class TTargetKind { kFile, kTcp, kUdp, kHttp };

struct TDeliveryTarget {
  std::string dataSource;  // the data-source name, as in the plug-in's settings
  std::string text;        // the target as written, for messages
  TTargetKind kind = TTargetKind::kFile;
  std::string host;  // kTcp, kUdp, kHttp; an IPv6 address without brackets
  std::string port;  // kTcp, kUdp, kHttp (80 when an HTTP target names none)
  std::string path;  // kFile: the file; kHttp: the request path, "/" at least
};

// Reads "NAME=FILE", "NAME=tcp://HOST:PORT", "NAME=udp://HOST:PORT" or
// "NAME=http://HOST[:PORT][/PATH]"; an IPv6 HOST stands in brackets.
// Throws std::runtime_error saying what is wrong.
TDeliveryTarget ParseDeliveryTarget(std::string_view option);

// The content type of the texts of a format (the settings' format index):
// JSON, the XML-RPC call, or the plain text of CSV and the typed list.
std::string_view ContentTypeOfFormat(int formatIndex);

// The HTTP/1.1 request that posts one block; the connection closes after the answer.
std::string HttpPostRequest(const TDeliveryTarget& target, std::string_view contentType,
                            std::string_view body);

// The status of an HTTP answer, interim answers (1xx) skipped, with its
// reason phrase; 0 when the text does not begin like an HTTP answer.
int HttpStatus(std::string_view answer, std::string& reason);

class TDeliveries {
 public:
  // contentType goes with every HTTP post; timeoutMs bounds every connect,
  // send and receive.
  TDeliveries(const std::vector<TDeliveryTarget>& targets, std::string contentType,
              uint32_t timeoutMs);
  ~TDeliveries();
  TDeliveries(const TDeliveries&) = delete;
  TDeliveries& operator=(const TDeliveries&) = delete;

  // Hands a block that the plug-in sent to the data source with this
  // identifier to every target of that data source, in command-line order.
  // A target that fails gets a line on stderr and is counted; the others and
  // the later blocks go on (a broken connection is opened again).
  void Deliver(uint32_t dataSourceId, std::string_view block);
  unsigned Failures() const { return failures_; }
  // A line on stderr for each data source that got no block at all: its
  // name is not among the plug-in's data sources, or sending is off.
  void ReportIdleTargets() const;

 private:
  struct TChannel;
  bool DeliverTo(TChannel& channel, std::string_view block, std::string& error);

  std::vector<std::unique_ptr<TChannel>> channels_;
  std::string contentType_;
  uint32_t timeoutMs_;
  unsigned failures_ = 0;
};

}  // namespace zonte::tools
