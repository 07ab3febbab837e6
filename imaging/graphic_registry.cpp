/*
 * Keeps one process-wide list of picture formats, keyed by upper-cased extension and guarded by
 * one mutex, and answers which picture class fits a file name or a stream's content. Lookups scan
 * in registration order and stop at the first match. GraphicClassFromStream works on a copy of the
 * list, so the CanRead calls run without holding the lock.
 */
#include "imaging/graphic_registry.h"

#include <mutex>

#include "platform/format.h"
#include "platform/paths.h"

namespace tav {

namespace {

// Filled at start-up, read later also from a view's background reader.
struct TRegistry {
  std::mutex Lock;
  std::vector<std::pair<std::string, TRegisteredFormat>> Entries;
};

TRegistry& Registry() {
  // A function-local static is built on first use, so registering from start-up code does not
  // depend on the order in which globals are initialised.
  static TRegistry registry;
  return registry;
}

std::string LookupKey(const std::string& FileName) {
  std::string key = UpperCase(ExtractFileExt(FileName));
  // When no extension is found, the whole name becomes the key: the dot put in front lets the
  // single erase below serve both cases, and a name that itself began with a dot loses that one
  // too, so "TIF" and "..TIF" both give "TIF".
  if (key.empty()) key = "." + FileName;
  key.erase(0, 1);
  if (!key.empty() && key.front() == '.') key.erase(0, 1);
  return key;
}

}  // namespace

void RegisterGraphicFormat(const std::string& Extension, const std::string& Description,
                           const TDibGraphicClass& GraphicClass) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  r.Entries.emplace_back(UpperCase(Extension), TRegisteredFormat{Extension, Description, &GraphicClass});
}

const TDibGraphicClass* GraphicClassFromFileName(const std::string& FileName) {
  const std::string key = LookupKey(FileName);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  for (const auto& [entryKey, format] : r.Entries)
    if (SameText(entryKey, key)) return format.GraphicClass;
  return nullptr;
}

std::unique_ptr<TDibGraphic> CreateGraphicFromFileName(const std::string& FileName) {
  const TDibGraphicClass* cls = GraphicClassFromFileName(FileName);
  if (cls == nullptr)
    throw EQuorrantError(
        Format("Graphic files of %s format are not supported or not registered", ExtractFileExt(FileName)));
  return cls->Create();
}

const TDibGraphicClass* GraphicClassFromStream(TStream& Stream) {
  // Ask outside the lock: CanRead reads the stream and may take its time.
  for (const auto& entry : RegisteredGraphicFormats())
    if (entry.second.GraphicClass->CanRead(Stream)) return entry.second.GraphicClass;
  return nullptr;
}

std::vector<std::pair<std::string, TRegisteredFormat>> RegisteredGraphicFormats() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  return r.Entries;
}

void UnregisterAllGraphicFormats() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  r.Entries.clear();
}

}  // namespace tav
