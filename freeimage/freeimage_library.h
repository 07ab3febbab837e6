#pragma once

#include <FreeImage.h>

#include <functional>
#include <string>

namespace tav {

// Every function of the imaging library the program calls, bound by name at start-up.
// The first 41 rows are bound in this order; a missing one names itself in the error.
// Rows after them were added later and are bound the same way.
#define TAV_FREEIMAGE_FUNCTIONS(X)                                                              \
  X(FreeImage_IsTransparent) X(FreeImage_HasBackgroundColor) X(FreeImage_GetBackgroundColor)     \
  X(FreeImage_Composite) X(FreeImage_LoadFromHandle) X(FreeImage_Load) X(FreeImage_SaveToHandle) \
  X(FreeImage_Allocate) X(FreeImage_Unload) X(FreeImage_GetInfoHeader) X(FreeImage_GetPalette)   \
  X(FreeImage_GetBits) X(FreeImage_GetPitch) X(FreeImage_GetHeight)                              \
  X(FreeImage_GetFileTypeFromHandle) X(FreeImage_GetFIFFromFilename) X(FreeImage_ConvertToType)  \
  X(FreeImage_GetImageType) X(FreeImage_GetColorsUsed) X(FreeImage_GetMetadata)                  \
  X(FreeImage_TagToString) X(FreeImage_GetTagValue) X(FreeImage_CreateTag)                       \
  X(FreeImage_SetTagKey) X(FreeImage_SetTagType) X(FreeImage_SetTagCount)                        \
  X(FreeImage_SetTagLength) X(FreeImage_SetTagValue) X(FreeImage_SetMetadata)                    \
  X(FreeImage_GetTagKey) X(FreeImage_DeleteTag) X(FreeImage_OpenMultiBitmapFromHandle)           \
  X(FreeImage_OpenMultiBitmap) X(FreeImage_GetPageCount) X(FreeImage_LockPage)                   \
  X(FreeImage_UnlockPage) X(FreeImage_AppendPage) X(FreeImage_CloseMultiBitmap)                  \
  X(FreeImage_SaveMultiBitmapToHandle) X(FreeImage_SetOutputMessage)                             \
  X(FreeImage_SetOutputMessageStdCall)                                                           \
  X(FreeImage_HasPixels) X(FreeImage_GetWidth) X(FreeImage_GetBPP) X(FreeImage_ConvertTo32Bits)  \
  X(FreeImage_SetTransparentIndex) X(FreeImage_SetTransparencyTable) X(FreeImage_ConvertFromRawBitsEx) \
  X(FreeImage_GetVersion)

/// The bound functions, named as in the library (without the "FreeImage_" prefix).
struct TFreeImageApi {
#define TAV_FREEIMAGE_FIELD(Name) decltype(&::Name) Name = nullptr;
  TAV_FREEIMAGE_FUNCTIONS(TAV_FREEIMAGE_FIELD)
#undef TAV_FREEIMAGE_FIELD
};

/// The file name the library is loaded under.
inline constexpr const char* kFreeImageLibraryName = "libfreeimage.so.3";

/// One loaded copy of the imaging library and its bound functions.
class TFreeImageModule {
 public:
  TFreeImageModule() = default;
  ~TFreeImageModule() { Unload(); }
  TFreeImageModule(const TFreeImageModule&) = delete;
  TFreeImageModule& operator=(const TFreeImageModule&) = delete;

  /// Loads the library unless it is loaded already, then binds every function. A
  /// libfreeimage.so.3 in SearchFolder takes precedence, and its failure to load is the
  /// answer (the system's library is then not tried); otherwise the system's library by
  /// name. Answers false with the failure's message in ErrorText and leaves nothing
  /// loaded, so a later call tries again.
  bool Bind(const std::string& SearchFolder, std::string& ErrorText);
  void Unload();
  bool Loaded() const { return FHandle != nullptr; }
  const TFreeImageApi& Api() const { return FApi; }

 private:
  void Load(const std::string& SearchFolder);

  void* FHandle = nullptr;
  TFreeImageApi FApi;
};

/// The program's library: bound once at start-up by BindFreeImage and used by the bridge.
TFreeImageModule& FreeImageModule();
/// Shorthand for FreeImageModule().Api().
inline const TFreeImageApi& FreeImage() { return FreeImageModule().Api(); }

/// Binds the program's library, searching the program's own folder first (or
/// SearchFolder when given). Also routes the TIFF decoder's messages away from the
/// terminal. Answers false with the message in ErrorText.
bool BindFreeImage(std::string& ErrorText, const std::string& SearchFolder = {});

/// The programs' start-up: binds the library or shows the message through Report (a
/// message box in the window program, standard error in the command line) and ends the
/// process with ExitCode.
void BindFreeImageOrExit(const std::function<void(const std::string& Message)>& Report, int ExitCode,
                         const std::string& SearchFolder = {});

}  // namespace tav
