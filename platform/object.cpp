/*
 * Implements the default copying of TPersistent as a double dispatch: Assign asks the source to
 * AssignTo this object, and the default AssignTo raises EConvertError naming both classes.
 */
#include "platform/object.h"

#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

void TPersistent::Assign(const TPersistent* Source) {
  // AssignError never returns, so a null Source is never dereferenced.
  if (Source == nullptr) AssignError(nullptr);
  Source->AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& Dest) const { Dest.AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string sourceName = Source ? Source->ClassName() : "nil";
  throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}

}  // namespace tav
