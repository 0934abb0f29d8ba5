// OLE dates as text: the form that conversion to text writes, month/day/year
// with a 24-hour time, the date or the time left out when it is zero.
#pragma once

#include <string>

namespace zonte::ole {

// Empty when the date is outside 0100-01-01 .. 9999-12-31.
std::u16string OleDateText(double date);

}  // namespace zonte::ole
