#pragma once

#include <exception>
#include <string>

namespace tav {

/// Base of every error this system raises; the message is the text a user sees.
class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

#define TAV_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  };

TAV_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
TAV_DECLARE_EXCEPTION(EOutOfResources, Exception)
TAV_DECLARE_EXCEPTION(EConvertError, Exception)
TAV_DECLARE_EXCEPTION(EStreamError, Exception)
TAV_DECLARE_EXCEPTION(EReadError, EStreamError)
TAV_DECLARE_EXCEPTION(EWriteError, EStreamError)
TAV_DECLARE_EXCEPTION(EFOpenError, EStreamError)
TAV_DECLARE_EXCEPTION(EFCreateError, EStreamError)

#undef TAV_DECLARE_EXCEPTION

/// The system's text for an errno value ("No such file or directory").
std::string SysErrorMessage(int ErrorCode);

}  // namespace tav
