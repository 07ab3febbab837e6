#pragma once

#include <string>

namespace tav {

/// A shared library opened at run time and kept open for the rest of the process, so
/// that what it started (worker threads, plugins) never outlives its code.
class TSharedLibrary {
 public:
  /// Opens the library by its file name (a soname is looked up the loader's usual way).
  /// Raises Exception with the loader's message when it cannot be opened.
  explicit TSharedLibrary(const char* FileName);

  /// The function Name, cast to the pointer type F. Raises Exception "Function <Name>
  /// not found in <FileName>" when the library lacks it.
  template <class F>
  F Function(const char* Name) const {
    return reinterpret_cast<F>(Symbol(Name));
  }

 private:
  void* Symbol(const char* Name) const;

  std::string FFileName;
  void* FHandle = nullptr;
};

}  // namespace tav
