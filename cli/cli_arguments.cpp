/*
 * Parses the argument lists of the caption, convert and info commands into their argument structs,
 * and holds the usage text. TArgumentReader walks each list once, splits "--name=value", and hands
 * out option values either inline or from the next argument. Small validators check numbers,
 * quality, shard and format text and throw EUsageError with a readable message.
 * ParseCaptionArguments checks the rules that join several options only after the whole list is
 * read, so the order of options never matters.
 */
#include "cli/cli_arguments.h"

#include <cctype>
#include <utility>

#include "app/jpeg_quality_choice.h"
#include "app/output_format.h"
#include "codecs/standard_formats.h"
#include "platform/exceptions.h"
#include "platform/date_time_text.h"

namespace tav::cli {

namespace {

// Each char goes through unsigned char before std::tolower, so bytes above 127 do not reach it as
// negative values. Only single-byte letters change.
std::string Lower(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// A whole number within Min..Max written in decimal digits only.
int WholeNumber(const std::string& Option, const std::string& Text, int Min, int Max) {
  // Only up to nine decimal digits are accepted, so std::stoi can never overflow an int. Signs,
  // spaces and "0x" are rejected, while "007" reads as 7.
  if (Text.empty() || Text.size() > 9 || Text.find_first_not_of("0123456789") != std::string::npos)
    throw EUsageError(Option + " takes a whole number, not \"" + Text + "\"");
  const int value = std::stoi(Text);
  if (value < Min || value > Max)
    throw EUsageError(Option + " must be between " + std::to_string(Min) + " and " + std::to_string(Max));
  return value;
}

// --quality N|source|default, as the window's box writes it.
std::string QualityArgument(const std::string& Text) {
  // The text is normalised through JpegQualityChoiceText, so what is stored is the choice in the
  // window box's wording, not what was typed.
  const std::optional<TJpegQualityChoice> choice = ParseJpegQualityChoice(Text);
  if (!choice) throw EUsageError("--quality takes a number from 1 to 100, source or default, not \"" + Text + "\"");
  return JpegQualityChoiceText(*choice);
}

// All commands share the same 0..86400 second range for --timeout.
int TimeoutArgument(const std::string& Text) { return WholeNumber("--timeout", Text, 0, 86400); }

// --shard K/N with 1 <= K <= N.
TShard ShardArgument(const std::string& Text) {
  // Bad digits give 0, which the K >= 1 and K <= N check below rejects. "0/4" fails on K, "3/0"
  // fails because K > N, and "2/5/7" fails because "5/7" is not digits and N becomes 0.
  const auto number = [](const std::string& Digits) -> std::size_t {
    if (Digits.empty() || Digits.size() > 9 || Digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoul(Digits);
  };
  const std::size_t slash = Text.find('/');
  TShard shard;
  // The shard is only filled in when there is a slash; without one, the check below throws before
  // the empty shard is used.
  if (slash != std::string::npos) shard = {number(Text.substr(0, slash)), number(Text.substr(slash + 1))};
  if (slash == std::string::npos || shard.K < 1 || shard.K > shard.N)
    throw EUsageError("--shard takes K/N with 1 <= K <= N, not \"" + Text + "\"");
  return shard;
}

// Walks the arguments, splitting "--name=value" and taking values from the next argument.
class TArgumentReader {
 public:
  // The reader keeps a reference, so the caller's vector must outlive it, as it does in each parse
  // function here.
  explicit TArgumentReader(const std::vector<std::string>& Args) : FArgs(Args) {}
  bool AtEnd() const { return FIndex >= FArgs.size(); }
  // The next argument; for "--name=value" the name, with the value kept for Value().
  std::string Next() {
    // Callers check AtEnd first; Next itself does not.
    std::string arg = FArgs[FIndex++];
    // Clearing here stops a value from an earlier "--name=value" reaching a later option.
    FInlineValue.reset();
    // Only "--" options are split, at the first '='. "--caption=a=b" gives "a=b", while "-j=4"
    // stays whole and ends up as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
        FInlineValue = arg.substr(equals + 1);
        arg.erase(equals);
      }
    }
    return arg;
  }
  std::string Value(const std::string& Option) {
    // std::exchange clears the inline value, so a second Value call reads the next argument
    // instead of the same value again.
    if (FInlineValue) return *std::exchange(FInlineValue, std::nullopt);
    if (AtEnd()) throw EUsageError(Option + " needs a value");
    // The next argument is taken even if it starts with '-', so "--caption --quiet" reads
    // "--quiet" as the caption file.
    return FArgs[FIndex++];
  }
  // Switches call this so that "--quiet=1" is rejected instead of its value being silently
  // dropped.
  void NoValue(const std::string& Option) const {
    if (FInlineValue) throw EUsageError(Option + " takes no value");
  }

 private:
  const std::vector<std::string>& FArgs;
  std::size_t FIndex = 0;
  std::optional<std::string> FInlineValue;
};

// The switch of the caption command that Option names, if it is one of the plain ones.
std::optional<bool*> SwitchFor(TCaptionArguments& Arguments, const std::string& Option) {
  // The table maps each plain switch to its field in Arguments; the caller sets the flag through
  // the returned pointer.
  const std::pair<const char*, bool*> switches[] = {
      {"--dry-run", &Arguments.DryRun},     {"--no-clobber", &Arguments.NoClobber},
      {"--backup", &Arguments.Backup},      {"--keep-time", &Arguments.KeepTime},
      {"--describe", &Arguments.Describe},  {"--allow-damaged", &Arguments.AllowDamaged},
      {"--ignore-settings", &Arguments.IgnoreSettings},
      {"--null", &Arguments.NullSeparated}, {"--all-pictures", &Arguments.AllPictures},
  };
  for (const auto& [name, flag] : switches)
    if (Option == name) return flag;
  return std::nullopt;
}

// The extension --format names, checked against the formats that can be written.
std::string FormatArgument(const std::string& Text) {
  // Writable formats are registered before ChosenSaveFormat checks the name against them.
  RegisterStandardGraphicFormats();
  try {
    // An empty result means no extension was given. An Exception from the check is rethrown as a
    // usage error with its message kept.
    if (const std::optional<std::string> format = ChosenSaveFormat(Text)) return *format;
  } catch (const Exception& e) {
    throw EUsageError("--format: " + e.Message());
  }
  throw EUsageError("--format needs an extension (" + OfferedSaveFormatsText() + ")");
}

}  // namespace

// One pass over the list. Paths collect in order, each option sets its field, and repeating an
// option overwrites the earlier value.
TCaptionArguments ParseCaptionArguments(const std::vector<std::string>& Args) {
  TCaptionArguments result;
  TArgumentReader reader(Args);
  // After "--" every argument is a path, even one starting with '-'.
  bool onlyPaths = false;
  while (!reader.AtEnd()) {
    const std::string arg = reader.Next();
    // An empty argument, a lone "-", or anything not starting with '-' is a path.
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      result.Paths.push_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--caption") {
      result.CaptionFile = reader.Value(arg);
    } else if (arg == "--place") {
      // The value is lowercased first, so "OUTSIDE" is accepted. It is stored in the window's own
      // spelling, and the error message shows the lowercased text.
      const std::string value = Lower(reader.Value(arg));
      if (value == "outside")
        result.Place = "OutSide";
      else if (value == "inside")
        result.Place = "InSide";
      else
        throw EUsageError("--place takes outside or inside, not \"" + value + "\"");
    } else if (arg == "--side") {
      const std::string value = Lower(reader.Value(arg));
      if (value == "bottom")
        result.VPlace = "Bottom";
      else if (value == "top")
        result.VPlace = "Top";
      else
        throw EUsageError("--side takes bottom or top, not \"" + value + "\"");
    } else if (arg == "--height") {
      // Height is stored as the text of the parsed number, so "0012" becomes "12".
      result.Height = std::to_string(WholeNumber(arg, reader.Value(arg), 0, 100000));
    } else if (arg == "--scale-to-width") {
      result.ScaleToWidth = WholeNumber(arg, reader.Value(arg), 0, 100000);
    } else if (arg == "--quality") {
      result.JpegQuality = QualityArgument(reader.Value(arg));
    } else if (arg == "--format") {
      result.Format = FormatArgument(reader.Value(arg));
    } else if (arg == "--target") {
      result.TargetDirectory = reader.Value(arg);
      // Only an empty folder name is rejected here; whether the folder exists or can be made is
      // not checked at this point.
      if (result.TargetDirectory->empty()) throw EUsageError("--target needs a folder");
    } else if (arg == "--files-from") {
      result.FilesFrom = reader.Value(arg);
      if (result.FilesFrom->empty()) throw EUsageError("--files-from needs a file, or - for standard input");
    } else if (arg == "--shard") {
      result.Shard = ShardArgument(reader.Value(arg));
    } else if (arg == "--today") {
      const std::string value = reader.Value(arg);
      // Text that cannot be read as a local time gives an empty result, which is reported with the
      // expected layout.
      result.Today = LocalDateTimeFromText(value);
      if (!result.Today)
        throw EUsageError("--today takes a local time as \"YYYY-MM-DD HH:MM:SS\", not \"" + value + "\"");
    } else if (arg == "--report") {
      result.Report = reader.Value(arg);
      if (result.Report->empty()) throw EUsageError("--report needs a file, or - for standard output");
    } else if (arg == "--in-place") {
      reader.NoValue(arg);
      result.InPlace = true;
    } else if (arg == "--jobs" || arg == "-j") {
      // "-j" and "--jobs" are the same option, limited to 1..256, so 0 is refused here.
      result.Jobs = WholeNumber(arg, reader.Value(arg), 1, 256);
    } else if (arg == "--timeout") {
      result.Timeout = TimeoutArgument(reader.Value(arg));
    } else if (arg == "--lossless") {
      reader.NoValue(arg);
      result.Lossless = true;
    } else if (arg == "--quiet" || arg == "-q") {
      reader.NoValue(arg);
      result.Quiet = true;
    } else if (const auto flag = SwitchFor(result, arg)) {
      reader.NoValue(arg);
      **flag = true;
    } else {
      throw EUsageError("unknown option " + arg);
    }
  }
  // Comparing has_value() with InPlace catches both giving neither and giving both.
  if (result.TargetDirectory.has_value() == result.InPlace)
    throw EUsageError("give exactly one of --target DIR and --in-place");
  // --no-clobber would skip every in-place target, since each source already exists.
  if (result.NoClobber && result.InPlace)
    throw EUsageError("--no-clobber cannot be used with --in-place, which replaces every source");
  if (result.Backup && !result.InPlace)
    throw EUsageError("--backup works only with --in-place: --target never replaces a source");
  if (result.Format && result.InPlace)
    throw EUsageError("--format cannot be used with --in-place: a new file beside the source is not in place");
  // These pairings are checked only after the loop, so "--null --files-from F" and "--files-from F
  // --null" behave the same.
  if (result.NullSeparated && !result.FilesFrom) throw EUsageError("--null works only with --files-from");
  if (result.IgnoreSettings && !result.CaptionFile)
    throw EUsageError("--ignore-settings needs --caption FILE: the saved caption is ignored too");
  return result;
}

// Convert accepts options anywhere among its two file names; "--page=3" is split by the reader as
// well.
TConvertArguments ParseConvertArguments(const std::vector<std::string>& Args) {
  TConvertArguments result;
  std::vector<std::string> files;
  TArgumentReader reader(Args);
  while (!reader.AtEnd()) {
    const std::string arg = reader.Next();
    if (arg == "--page") {
      result.Page = WholeNumber(arg, reader.Value(arg), 1, 1000000);
    } else if (arg == "--timeout") {
      result.Timeout = TimeoutArgument(reader.Value(arg));
    } else if (arg == "--allow-damaged") {
      reader.NoValue(arg);
      result.AllowDamaged = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      throw EUsageError("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  // Exactly two non-option arguments are needed, first the input and then the output.
  if (files.size() != 2) throw EUsageError("convert takes an input and an output file");
  result.Input = files[0];
  result.Output = files[1];
  return result;
}

// Info takes only --timeout. Any other argument longer than one character that starts with '-' is
// refused, so only a lone "-" can be a file starting with '-'.
TInfoArguments ParseInfoArguments(const std::vector<std::string>& Args) {
  TInfoArguments result;
  TArgumentReader reader(Args);
  while (!reader.AtEnd()) {
    const std::string arg = reader.Next();
    if (arg == "--timeout")
      result.Timeout = TimeoutArgument(reader.Value(arg));
    else if (arg.size() > 1 && arg[0] == '-')
      throw EUsageError("unknown option " + arg);
    else
      result.Files.push_back(arg);
  }
  // At least one file is required; repeats are kept and read each time.
  if (result.Files.empty()) throw EUsageError("info takes one or more files");
  return result;
}

// One raw string literal, returned as is. Its stated ranges, --timeout 0..86400 and
// --scale-to-width 0..100000, match the WholeNumber limits used above.
std::string UsageText() {
  return R"(Usage:
  tavlume-cli caption [OPTIONS] (--target DIR | --in-place) PATH...
  tavlume-cli info [--timeout S] FILE...
  tavlume-cli convert IN OUT [--page N] [--allow-damaged] [--timeout S]
  tavlume-cli --help | --version

caption   Captions pictures as the window program's batch does and saves them with
          their metadata: Exif, IPTC, XMP and the ICC colour profile (JPEG and TIFF
          targets; Exif, XMP and the profile for HEIC, AVIF, WebP and JPEG XL).
          Placeholders in the caption: %date (the file's date), %taken (the
          date the photo was taken, from its Exif), %name (the file's name without
          extension), %today; from the photo's metadata %camera, %lens, %exposure
          ("1/250 s  f/8  ISO 200  35 mm"), %gps ("32.07955 N, 34.78128 E") and
          %[KEY], any Exif, IPTC or XMP key as printed (%[Iptc.Application2.City]);
          empty when the photo does not say.
  PATH                a picture, or a folder searched with its subfolders for *.jpg
                      (--all-pictures: for every format read). Read: JPEG, PNG, TIFF,
                      BMP, GIF, PCX, DCX, Targa, PPM/PGM/PBM, EPS previews, icons,
                      WMF/EMF, WebP, HEIC/HEIF, AVIF, JPEG XL and camera raw (DNG CR2
                      CR3 CRW NEF NRW ARW SRF SR2 RAF ORF RW2 PEF SRW 3FR ERF KDC MRW
                      IIQ RWL; raw only under these extensions)
  --caption FILE      the caption: RTF, or plain text (UTF-8, else Windows-1252); a
                      .tavlume file without PATH takes its pictures from FILE.FilesList.
                      Default: the window program's saved caption.
  --place outside|inside   a white band added for the caption, or drawn over the picture
  --side bottom|top        which edge
  --height N          caption height in pixels; 0 measures the caption
  --scale-to-width D  size the caption to each picture: it is designed for a picture D
                      pixels wide (1..100000), and every size in it (fonts, indents,
                      spacing, tab stops, a --height) is multiplied by the picture's
                      width / D before layout; 0 draws it as written (the default)
  --quality N|source|default
                      how JPEG targets are encoded: quality N (1..100) with 4:2:0
                      chroma; source: the photo's own quality, estimated from its
                      quantisation tables, and its chroma sampling (a source that is
                      not a JPEG takes the default); default: quality 80 with 4:2:0
                      chroma. Photos --lossless captions keep their own data. HEIC,
                      AVIF and WebP targets take N as their own quality (default 80),
                      JPEG XL the distance its encoder gives quality N (default 1.0).
  --format EXT        save each picture as NAME.EXT in that format: jpg, png, tif, tga,
                      pcx, ppm, heic, avif, webp or jxl (not with --in-place). Without
                      it each picture keeps its own format; camera raw pictures, which
                      are never written, need it
  --all-pictures      search folders for every picture format read (default: *.jpg)
  --target DIR        save as DIR/file-name (DIR is created; files there are replaced)
  --in-place          save over each source (safely: never a half-written file)
  --jobs N            pictures captioned at once, each in a worker process of its
                      own (default: one per processor)
  --timeout S         a picture that takes longer than S seconds (1..86400; 0 for no
                      limit; default 120) fails: its worker is ended, nothing is
                      written for it and a new worker goes on with the rest
  --lossless          JPEG photos keep their compressed data: only the caption's band
                      (outside) or the rows it covers (inside) are encoded, with the
                      photo's own quality; a photo
                      turned by its Exif orientation is made upright without re-encoding
                      where its size allows. A top band is padded at its top with white
                      rows to a multiple of the photo's MCU height (8 or 16 rows in most
                      photos), so it is taller than the normal way's by less than that.
                      Files that cannot (not a JPEG, CMYK, 12-bit, arithmetic coding,
                      other targets) take the normal way, each said once on standard
                      error.
  --describe          also write the caption's text (placeholders filled, one line
                      per paragraph) into each JPEG or TIFF output's descriptions:
                      XMP dc:description, IPTC Caption-Abstract (UTF-8) and, when it
                      is plain ASCII, Exif ImageDescription
  --keep-time         each output takes its source's modification time
  --no-clobber        targets that exist are left alone and counted as skipped
                      (not with --in-place)
  --backup            keep each source as NAME.EXT.orig (a hard link) before it is
                      replaced; a picture whose NAME.EXT.orig exists fails (only
                      with --in-place)
  --allow-damaged     caption JPEGs that are damaged (cut short, corrupt data) as they
                      decode, the missing part grey, each said on standard error;
                      without it they fail and nothing is written for them
  --dry-run           print "SOURCE -> TARGET" for each picture on standard output and
                      write nothing, not even the target folder
  --quiet             no progress bar
  --files-from FILE   also caption the paths listed in FILE (- for standard input), one
                      a line, after any PATH; a listed folder is searched like a PATH.
                      The bytes of each line are the path (no quoting, no trimming)
  --null              the list's paths end with NUL bytes, as find -print0 writes them
  --shard K/N         caption only shard K of N (1 <= K <= N): the i-th picture of the
                      whole plan is shard ((i - 1) mod N) + 1's. Every shard plans the
                      whole run first, so a "same target" clash fails alike everywhere
  --today "YYYY-MM-DD HH:MM:SS"
                      the local time %today shows (default: when the run starts), so
                      every machine of a run captions alike
  --ignore-settings   read none of the window program's saved settings: options not
                      given take the window's defaults and --caption is required, so
                      the result depends only on the arguments
  --report FILE       one JSON object per line and picture (- for standard output),
                      each written whole as its picture ends: "source", "target",
                      "status" (captioned, skipped, failed, damaged-captioned),
                      "message" and "milliseconds"; a path that is not UTF-8 is given
                      as "source_base64" or "target_base64" instead
  Options not given take the window program's saved values.
  Standard error shows progress, one line per failed picture and a summary. A picture
  whose worker crashes or runs out of time fails alone ("PATH: the worker ended by
  signal 11 while reading this picture; nothing was written"). Ctrl+C or SIGTERM ends
  the workers, removes their unfinished files and prints the summary with the pictures
  left counted as not started.
  Exit status: 0 all captioned, 1 some failed, 2 usage error, 3 the imaging library
  could not be loaded, 130 / 143 stopped by Ctrl+C / SIGTERM.

info      One tab-separated line per file: path, codec (or fallback:EXT), image count,
          width, height, image format, X and Y dpi, for TIFF its compression, and
          last "damaged" for a JPEG that is cut short or has corrupt data.
          Files are read by a worker process, as caption reads them (--timeout too).

convert   Loads IN as the window program does (trying other extensions when its own
          fails, turned upright by its Exif orientation), takes page N (default 1) and
          saves it as OUT by OUT's extension (any format --format names), with IN's
          metadata. A damaged JPEG fails unless --allow-damaged is given.
)";
}

}  // namespace tav::cli
