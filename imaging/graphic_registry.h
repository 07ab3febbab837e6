#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/dib_graphic.h"

namespace tav {

/// One registered picture format.
struct TRegisteredFormat {
  std::string Extension;    ///< as registered, without a dot ("TIF")
  std::string Description;  ///< "Tagged Image File Format"
  const TDibGraphicClass* GraphicClass = nullptr;
};

/// Registers GraphicClass for Extension (no dot). Keys are the upper-cased extension; a
/// lookup finds the first matching registration, so later duplicates never win.
void RegisterGraphicFormat(const std::string& Extension, const std::string& Description,
                           const TDibGraphicClass& GraphicClass);

/// The class registered for the extension of FileName ("photo.Tif", "tif", ".TIF"), or
/// null. A dot in a folder name is not an extension; a name without one is itself the key.
const TDibGraphicClass* GraphicClassFromFileName(const std::string& FileName);

/// A new object of the class registered for FileName's extension; raises EQuorrantError
/// "Graphic files of %s format are not supported or not registered" when there is none.
std::unique_ptr<TDibGraphic> CreateGraphicFromFileName(const std::string& FileName);

/// The first class, in registration order, whose CanRead accepts the stream's content
/// from its current position; null when none does. Exceptions of CanRead pass through.
const TDibGraphicClass* GraphicClassFromStream(TStream& Stream);

/// The registrations in order, keyed by the upper-cased extension (file-dialog filters).
std::vector<std::pair<std::string, TRegisteredFormat>> RegisteredGraphicFormats();

/// Drops every registration (shut-down, and tests that build their own registry).
void UnregisterAllGraphicFormats();

}  // namespace tav
