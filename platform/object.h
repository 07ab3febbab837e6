#pragma once

#include <string>

namespace tav {

/// Root of the class hierarchy: objects know their class name for messages,
/// which must not depend on the compiler's type names.
class TObject {
 public:
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

/// An object that can copy its state from another (Assign) or into another (AssignTo).
class TPersistent : public TObject {
 public:
  std::string ClassName() const override { return "TPersistent"; }

  /// Copies Source into this object. By default asks Source to AssignTo this object;
  /// no source, or a source that does not know this class, raises EConvertError.
  virtual void Assign(const TPersistent* Source);
  /// Copies this object into Dest; by default raises EConvertError.
  virtual void AssignTo(TPersistent& Dest) const;

 protected:
  /// Raises EConvertError "Cannot assign a <source class> to a <this class>".
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace tav
