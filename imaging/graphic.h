#pragma once

#include <string>

#include "imaging/common.h"
#include "platform/object.h"
#include "platform/stream.h"

namespace tav {

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

class TCanvas;

/// A picture that can draw itself onto a canvas, load and save itself.
class TGraphic : public TPersistent {
 public:
  std::string ClassName() const override { return "TGraphic"; }

  /// Draws the whole picture stretched into Rect of the canvas.
  virtual void Draw(TCanvas& ACanvas, const TRect& Rect) const = 0;
  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  /// Opens the file for reading and loads from it.
  virtual void LoadFromFile(const std::string& FileName);
  /// Creates (or truncates) the file and saves into it.
  virtual void SaveToFile(const std::string& FileName);

  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }

  /// When set, Draw leaves the destination visible under the picture's transparent colour.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  TNotifyEvent OnChange;

 protected:
  /// Raises OnChange with Sender.
  virtual void Changed(TObject* Sender);

 private:
  bool FTransparent = false;
};

}  // namespace tav
