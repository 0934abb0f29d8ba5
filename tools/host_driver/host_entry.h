// The host's ZozoRedave_SendDataEx, which the plug-in looks up by name in the
// module that "HANDLE" names: every block it is handed is kept, in order,
// with the seven arguments of its call. The entry is exported by the program
// that links the object library zonte_host_entry (built from host_entry.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zonte::host_driver {

struct TSentBlock {
  uint32_t reserved1, dataSourceId, reserved2, zero, flags, data, size;
  std::string bytes;  // the size bytes at data, copied during the call
};

// The blocks sent since the last take or clear (calls may come from any thread).
std::vector<TSentBlock> SentBlocks();
std::vector<TSentBlock> TakeSentBlocks();
size_t SentBlockCount();
void ClearSentBlocks();

// What the entry answers: 0 unless set; a fixed number, or each block's size.
void AnswerSendsWith(int32_t answer);
void AnswerSendsWithTheirSize();

}  // namespace zonte::host_driver
