#include "platform/exceptions.h"

#include <cstring>

namespace tav {

std::string SysErrorMessage(int ErrorCode) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  return ::strerror_r(ErrorCode, buffer, sizeof buffer);
}

}  // namespace tav
