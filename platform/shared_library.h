#pragma once

#include <optional>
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

/// The outcome of the one attempt to bind a library's functions (TApi) on first use: the
/// functions, or the error (TError) that stopped the binding, raised again at every use.
template <class TApi, class TError>
class TLibraryBinding {
 public:
  template <class TBind>
  explicit TLibraryBinding(TBind&& Bind) {
    try {
      FApi = Bind();
    } catch (const TError& e) {
      FError = e;
    }
  }
  /// The functions; raises the binding's error when there are none.
  const TApi& Api() const {
    if (FError) throw *FError;
    return FApi;
  }
  bool Available() const { return !FError; }

 private:
  TApi FApi{};
  std::optional<TError> FError;
};

}  // namespace tav
