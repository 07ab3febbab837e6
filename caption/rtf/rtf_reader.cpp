/*
 * Reads RTF into a QTextDocument. Tokenizer tokens are dispatched to handlers that keep a stack of
 * group states (destination, character and paragraph formatting) and fill font, colour and list
 * tables. Raw bytes are buffered and decoded by the current font's code page. Characters then pass
 * through surrogate pairing and are routed by destination; body characters gather into runs of one
 * format that are inserted at a cursor. A paragraph's block format, mark format and bullet list
 * are applied when it ends, and text that is not RTF goes to the plain-text reader.
 */
#include "caption/rtf/rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "caption/rtf/plain_text_reader.h"
#include "caption/rtf/rtf_state.h"
#include "caption/rtf/rtf_tables.h"
#include "caption/rtf/rtf_tokenizer.h"
#include "platform/code_page.h"

namespace tav {
namespace {

// Groups nested deeper than this share their parent's state, so hostile nesting cannot
// grow the state stack; their text is still read.
constexpr std::size_t kMaxGroupDepth = 256;
// Parsed parameters are clamped to these ranges before use.
constexpr int kMaxTwips = 31680;         // 22 inches
constexpr int kMaxHalfPoints = 3276;     // 1638 points
constexpr int kMaxFallbackCount = 16;    // "\ucN"
constexpr int kBulletNumberFormat = 23;  // "\levelnfc23": a bullet, not a number

// Widened to 64 bits before clamping, so any 32-bit value works; the result lies in [Low, High]
// and so fits in int.
int Clamp(std::int32_t Value, int Low, int High) {
  return static_cast<int>(std::clamp<std::int64_t>(Value, Low, High));
}

// A control word with its parameter.
struct TRtfWord {
  std::string_view Name;
  // Whether the word carried a numeric parameter.
  bool Has;
  std::int32_t Value;
  /// "\b" and "\b1" switch on, "\b0" off.
  bool On() const { return !Has || Value != 0; }
};

// Holds all the parsing state for one document. The stack starts with a single base group state,
// which OnGroupEnd never pops.
class TRtfReader {
 public:
  TRtfReader(QTextDocument& Document, const QFont& DefaultFont)
      : FCursor(&Document), FDefaultFamily(DefaultFont.family()) {
    FStack.emplace_back();
  }

  void Read(std::string_view Source);

 private:
  TGroupState& State() { return FStack.back(); }

  void OnGroupStart();
  void OnGroupEnd();
  void OnControlWord(const TRtfToken& Token);
  void OnTableWord(const TRtfWord& Word);
  bool OnCharacterWord(const TRtfWord& Word);
  bool OnParagraphWord(const TRtfWord& Word);
  void OnDocumentWord(const TRtfWord& Word);
  bool IsBulletList(int Override) const;
  bool OnDestination(std::string_view Name);
  void OnControlSymbol(char Symbol);
  void OnText(std::string_view Text);
  void OnByte(std::uint8_t Byte, bool Literal);
  void OnUnicode(std::int32_t Value);

  void FlushBytes();
  int CurrentCodePage() const;
  void EmitChar(char16_t Char);
  void Route(char16_t Char);
  void AppendBody(char16_t Char);
  void AppendRun(char16_t Char, const TCharState& Format);
  void FlushRun();
  void BeginBlockIfNeeded();
  void SettleListText();
  void EndParagraph();
  void FinishBlock(const TParaState& Para, const TCharState& Char);
  void FinishFontEntry();

  QTextCharFormat CharFormat(const TCharState& State) const;
  std::optional<QColor> ColorAt(int Index) const;
  const TFontEntry* FontAt(int Number) const;

  QTextCursor FCursor;
  QString FDefaultFamily;

  std::vector<TGroupState> FStack;
  std::size_t FDepth = 0;      // open groups, counted past the stack's cap
  std::size_t FOverflow = 0;   // open groups beyond the cap (not on the stack)
  std::size_t FSkipDepth = 0;  // depth of the skipped destination being stepped over, or 0
  // Set by '{' and cleared by the next token, so only a control word directly after the brace can
  // be taken as a destination.
  bool FGroupJustOpened = false;
  // Set by a '\*' directly after '{': the next control word then names a destination that is
  // skipped when unknown.
  bool FStarred = false;
  int FFallbackLeft = 0;  // "\uN" fallback characters still to step over

  // The code page for bytes whose font gives none; set by \ansicpg, \ansi, \mac, \pc and \pca.
  int FAnsiCodePage = kDefaultCodePage;
  int FDefaultFont = 0;
  // Font number to family and code page, filled as each entry closes.
  std::map<int, TFontEntry> FFonts;
  // The font-table entry being read: open from its \f until ';', the group's end or the next \f.
  bool FFontOpen = false;
  int FFontNumber = 0;
  TFontEntry FFontEntry;
  // Colour-table entries in order; an entry without \red, \green or \blue is empty and leaves the
  // colour unset.
  std::vector<std::optional<QColor>> FColors;
  int FRed = 0, FGreen = 0, FBlue = 0;
  bool FColorGiven = false;
  std::map<int, int> FListNumberFormats;  // \listid -> number format of its first level
  std::map<int, int> FOverrideLists;      // \ls -> \listid
  // While a \list is read: the \levelnfc of its first \listlevel (-1 until seen) and the number of
  // levels so far; both are stored when its \listid comes.
  int FListFirstFormat = -1;
  int FListLevels = 0;
  // The \listid last seen in the override table, for the \ls that follows it.
  int FOverrideListId = 0;

  // Undecoded bytes of the current text, decoded as one stretch by FlushBytes.
  std::string FBytes;
  // A high surrogate waiting for its low half.
  char16_t FPendingHigh = 0;
  // The characters of a \listtext or \pntext group with their formats, held until the paragraph's
  // first content shows whether a bullet replaces them.
  std::vector<std::pair<char16_t, TCharState>> FListText;

  // Characters of one format not yet inserted; flushed when the format changes or a block is
  // finished.
  QString FRun;
  TCharState FRunFormat;
  // Set after a paragraph end, so the next content first opens a new block; a final \par therefore
  // leaves no empty trailing paragraph.
  bool FNeedNewBlock = false;
  // Whether the open block has visible content, and the paragraph and character state at its last
  // character, which format the last block when no \par closes it.
  bool FBlockHasContent = false;
  TParaState FContentPara;
  TCharState FContentChar;
  // The list that consecutive bullet paragraphs join; a paragraph without a bullet resets it, so
  // the next bullet starts a new list.
  QTextList* FList = nullptr;
};

// Hex bytes and text are dropped inside a skipped destination; control words and symbols check
// FSkipDepth themselves. Braces are always handled, so that the depth count stays right.
void TRtfReader::Read(std::string_view Source) {
  TRtfTokenizer tokenizer(Source);
  for (TRtfToken token = tokenizer.Next(); token.Kind != TRtfTokenKind::End; token = tokenizer.Next()) {
    switch (token.Kind) {
      case TRtfTokenKind::GroupStart: OnGroupStart(); break;
      case TRtfTokenKind::GroupEnd: OnGroupEnd(); break;
      case TRtfTokenKind::ControlWord: OnControlWord(token); break;
      case TRtfTokenKind::ControlSymbol: OnControlSymbol(token.Symbol); break;
      case TRtfTokenKind::HexByte:
        FGroupJustOpened = false;
        if (FSkipDepth == 0) OnByte(token.Byte, false);
        break;
      case TRtfTokenKind::Text:
        FGroupJustOpened = false;
        if (FSkipDepth == 0) OnText(token.Text);
        break;
      case TRtfTokenKind::End: break;
    }
  }
  // Pending bytes and any pending surrogate are settled before the last block is finished.
  FlushBytes();
  EmitChar(0);  // settles a lone high surrogate
  // After a final paragraph end the block is already finished and nothing more is formatted.
  if (!FNeedNewBlock) {
    SettleListText();
    // Without a closing "\par" the groups are closed by now: the last text's formatting
    // is the paragraph's.
    if (FBlockHasContent)
      FinishBlock(FContentPara, FContentChar);
    else
      FinishBlock(State().Para, State().Char);
  }
  FlushRun();
}

void TRtfReader::OnGroupStart() {
  FlushBytes();
  FFallbackLeft = 0;
  if (FStack.size() < kMaxGroupDepth) {
    FStack.push_back(FStack.back());
  } else {
    ++FOverflow;
  }
  ++FDepth;
  FGroupJustOpened = true;
  FStarred = false;
}

// Closing the group that began a skipped destination ends the skipping, and closing a font-table
// group ends its open entry. Overflow groups, the innermost ones, are unwound before stack
// entries.
void TRtfReader::OnGroupEnd() {
  FlushBytes();
  FFallbackLeft = 0;
  FGroupJustOpened = false;
  FStarred = false;
  if (FDepth == 0) return;  // a stray closing brace
  if (FSkipDepth != 0) {
    if (FDepth == FSkipDepth) FSkipDepth = 0;
  } else if (State().Dest == TDestination::FontTable) {
    FinishFontEntry();  // an entry without its ';'
  }
  if (FOverflow > 0) {
    --FOverflow;
  } else if (FStack.size() > 1) {
    FStack.pop_back();
  }
  --FDepth;
}

// Destinations the reader handles itself; any other name is either skipped or read as an ordinary
// control word.
std::optional<TDestination> ReaderDestination(std::string_view Name) {
  if (Name == "fonttbl") return TDestination::FontTable;
  if (Name == "colortbl") return TDestination::ColorTable;
  if (Name == "pntext" || Name == "listtext") return TDestination::ListText;
  if (Name == "pn") return TDestination::Pn;
  if (Name == "listtable") return TDestination::ListTable;
  if (Name == "listoverridetable") return TDestination::ListOverrideTable;
  return std::nullopt;
}

// Returns true only when the group is to be skipped: an unknown word after '\*', a name that
// IsSkippedRtfDestination lists, or a known one past the depth cap. A known destination switches
// the group's state and returns false; the word then reaches no handler that acts on it.
bool TRtfReader::OnDestination(std::string_view Name) {
  const std::optional<TDestination> known = ReaderDestination(Name);
  if (!known && !FStarred && !IsSkippedRtfDestination(Name)) return false;
  // Past the cap a group shares its parent's state, which a destination must not take
  // over: its content is dropped then.
  if (!known || FOverflow > 0) {
    FSkipDepth = FDepth;
    return true;
  }
  State().Dest = *known;
  if (*known == TDestination::ColorTable) {
    // A new colour table replaces any earlier one.
    FColors.clear();
    FRed = FGreen = FBlue = 0;
    FColorGiven = false;
  }
  return false;
}

void TRtfReader::OnControlWord(const TRtfToken& Token) {
  if (FSkipDepth != 0) return;
  // Bytes read so far are decoded before this word can change the font, and with it the code page.
  FlushBytes();
  const std::string_view name = Token.Name;
  if (FGroupJustOpened) {
    FGroupJustOpened = false;
    if (OnDestination(name)) return;
  }
  FStarred = false;
  if (FFallbackLeft > 0) {
    --FFallbackLeft;  // a fallback written as a control word
    return;
  }
  const TRtfWord word{name, Token.HasParameter, Token.Parameter};
  if (name == "u") {
    if (word.Has) OnUnicode(word.Value);
    return;
  }
  // Words that stand for a single character, where RtfSymbolWordChar gives a nonzero value.
  if (const char16_t c = RtfSymbolWordChar(name)) {
    EmitChar(c);
    return;
  }
  const TDestination dest = State().Dest;
  // Inside a table destination every word goes to that table's parser.
  if (dest != TDestination::Body && dest != TDestination::ListText) {
    OnTableWord(word);
  } else if (name == "par" || name == "sect" || name == "page" || name == "row") {
    if (dest == TDestination::Body) EndParagraph();
  } else if (name == "cell" || name == "nestcell") {
    EmitChar(u'\t');
  } else if (!OnCharacterWord(word) && !OnParagraphWord(word)) {
    OnDocumentWord(word);
  }
}

void TRtfReader::OnTableWord(const TRtfWord& Word) {
  const std::string_view name = Word.Name;
  const std::int32_t value = Word.Value;
  switch (State().Dest) {
    case TDestination::FontTable:
      if (name == "f") {
        // A new \f closes any open entry, which covers tables whose entries lack ';' in between.
        FinishFontEntry();
        FFontOpen = true;
        FFontNumber = Word.Has ? value : 0;
        FFontEntry = TFontEntry{};
      } else if (name == "fcharset") {
        // ANSI and default character sets follow the document's code page, so
        // "\ansicpg10000" with "\fcharset0" fonts is Mac Roman.
        FFontEntry.CodePage = (value == 0 || value == 1) ? 0 : CharsetToCodePage(value);
      } else if (name == "cpg") {
        // Whichever of \fcharset and \cpg comes later decides the entry's code page.
        FFontEntry.CodePage = value;
      }
      break;
    case TDestination::ColorTable:
      if (name == "red" || name == "green" || name == "blue") {
        (name == "red" ? FRed : name == "green" ? FGreen : FBlue) = Clamp(value, 0, 255);
        FColorGiven = true;
      }
      break;
    case TDestination::Pn:
      if (name == "pnlvlblt") {
        State().Para.Bullet = true;
        // The "\pn" group describes the paragraph around it.
        if (FOverflow == 0 && FStack.size() >= 2) FStack[FStack.size() - 2].Para.Bullet = true;
      }
      break;
    case TDestination::ListTable:
      // RTF gives a list's \listid after its levels, so the first level's format is already known
      // when the \listid stores it; a \listid before any level stores -1.
      if (name == "list") {
        FListFirstFormat = -1;
        FListLevels = 0;
      } else if (name == "listlevel") {
        ++FListLevels;
      } else if (name == "levelnfc" && FListLevels == 1) {
        FListFirstFormat = value;
      } else if (name == "listid") {
        FListNumberFormats[value] = FListFirstFormat;
      }
      break;
    case TDestination::ListOverrideTable:
      // Each \ls maps to the \listid seen before it in the override table.
      if (name == "listid") FOverrideListId = value;
      if (name == "ls") FOverrideLists[value] = FOverrideListId;
      break;
    case TDestination::Body:
    case TDestination::ListText: break;
  }
}

// Returns false for words it does not know, so that the paragraph handler can try them.
bool TRtfReader::OnCharacterWord(const TRtfWord& Word) {
  const std::string_view name = Word.Name;
  TCharState& chr = State().Char;
  if (name == "plain") {
    // \plain resets every character property, the font included, to a default TCharState.
    chr = TCharState{};
  } else if (name == "f") {
    chr.Font = Word.Has ? Word.Value : 0;
  } else if (name == "fs") {
    // A missing, zero or negative size falls back to the RTF default; \fs24 becomes 12 pt once
    // CharFormat halves it.
    chr.HalfPoints =
        Word.Has && Word.Value > 0 ? Clamp(Word.Value, 1, kMaxHalfPoints) : kRtfDefaultHalfPoints;
  } else if (name == "cf") {
    // Negative indices become 0, which ColorAt treats as the automatic colour.
    chr.Fore = Clamp(Word.Value, 0, INT32_MAX);
  } else if (name == "cb" || name == "highlight" || name == "chcbpat") {
    // All three background words set the same colour-table index.
    chr.Back = Clamp(Word.Value, 0, INT32_MAX);
  } else if (name == "b") {
    chr.Bold = Word.On();
  } else if (name == "i") {
    chr.Italic = Word.On();
  } else if (IsRtfUnderlineWord(name)) {
    chr.Underline = Word.On();
  } else if (name == "ulnone") {
    chr.Underline = false;
  } else if (name == "strike" || name == "striked") {
    chr.Strike = Word.On();
  } else if (name == "v") {
    chr.Hidden = Word.On();
  } else {
    return false;
  }
  return true;
}

bool TRtfReader::OnParagraphWord(const TRtfWord& Word) {
  const std::string_view name = Word.Name;
  TParaState& para = State().Para;
  // Twip lengths are clamped to 22 inches either way; spacing before and after cannot go below 0.
  const auto twips = [&Word](int Low) { return Clamp(Word.Value, Low, kMaxTwips); };
  if (name == "pard") {
    para = TParaState{};
  } else if (name == "ql" || name == "qc" || name == "qr" || name == "qj") {
    para.Align = name == "ql"   ? TAlign::Left
                 : name == "qc" ? TAlign::Centre
                 : name == "qr" ? TAlign::Right
                                : TAlign::Justify;
  } else if (name == "li") {
    para.Left = twips(-kMaxTwips);
  } else if (name == "ri") {
    para.Right = twips(-kMaxTwips);
  } else if (name == "fi") {
    para.First = twips(-kMaxTwips);
  } else if (name == "sb") {
    para.Before = twips(0);
  } else if (name == "sa") {
    para.After = twips(0);
  } else if (name == "sl") {
    para.Line = twips(-kMaxTwips);
  } else if (name == "slmult") {
    para.LineMultiple = Word.On();
  } else if (name == "rtlpar" || name == "ltrpar") {
    para.Rtl = name == "rtlpar";
  } else if (name == "ls") {
    // \ls selects a list override, and only a bullet list makes the paragraph a list item.
    para.Bullet = IsBulletList(Word.Has ? Word.Value : 0);
  } else {
    return false;
  }
  return true;
}

// Any word no earlier handler took ends here; unknown words are ignored.
void TRtfReader::OnDocumentWord(const TRtfWord& Word) {
  const std::string_view name = Word.Name;
  if (name == "uc") {
    State().FallbackCount = Clamp(Word.Value, 0, kMaxFallbackCount);
  } else if (name == "ansicpg") {
    FAnsiCodePage = Word.Value;
  } else if (name == "ansi") {
    FAnsiCodePage = kDefaultCodePage;
  } else if (name == "mac") {
    FAnsiCodePage = 10000;
  } else if (name == "pc") {
    FAnsiCodePage = 437;
  } else if (name == "pca") {
    FAnsiCodePage = 850;
  } else if (name == "deff") {
    FDefaultFont = Word.Value;
  }
}

bool TRtfReader::IsBulletList(int Override) const {
  // \ls0, or \ls without a number, means no list.
  if (Override <= 0) return false;
  // A list whose first level is numbered keeps its number as text (from "\listtext"): the
  // caption has bullets only. Lists the tables do not describe are bullets.
  const auto over = FOverrideLists.find(Override);
  if (over == FOverrideLists.end()) return true;
  const auto list = FListNumberFormats.find(over->second);
  if (list == FListNumberFormats.end() || list->second < 0) return true;
  // For example, an \ls mapped to a list whose first level has \levelnfc23 is a bullet; \levelnfc0
  // is numbered and is not.
  return list->second == kBulletNumberFormat;
}

void TRtfReader::OnControlSymbol(char Symbol) {
  if (FSkipDepth != 0) return;
  FlushBytes();
  // '\*' counts only right after '{' and leaves FGroupJustOpened set, so the word after it is
  // still checked as a destination.
  if (Symbol == '*') {
    FStarred = FGroupJustOpened;
    return;
  }
  FGroupJustOpened = false;
  FStarred = false;
  if (FFallbackLeft > 0) {
    --FFallbackLeft;
    return;
  }
  switch (Symbol) {
    case '\\':
    case '{':
    // Escaped braces and backslash join the byte buffer as non-literal bytes, so they are decoded
    // in order with the text around them.
    case '}': OnByte(static_cast<std::uint8_t>(Symbol), false); break;
    // \~ becomes a non-breaking space and \_ a non-breaking hyphen.
    case '~': EmitChar(0x00A0); break;
    case '_': EmitChar(0x2011); break;
    // A backslash before a line end ends a paragraph, as \par does.
    case '\r':
    case '\n':
      if (State().Dest == TDestination::Body) EndParagraph();
      break;
    default: break;  // "\-" optional hyphen, "\|", "\:" and unknown symbols
  }
}

void TRtfReader::OnText(std::string_view Text) {
  for (const char c : Text) {
    if (FDepth == 0 && static_cast<unsigned char>(c) <= ' ') continue;  // after the document
    if (FFallbackLeft > 0) {
      --FFallbackLeft;
      continue;
    }
    OnByte(static_cast<std::uint8_t>(c), true);
  }
}

// Literal is true for raw text bytes and false for \'xx bytes and escaped symbols. Only a literal
// ';' ends a font entry and only a literal tab is a tab; literal bytes below 0x20 are dropped,
// while hex ones are kept for decoding.
void TRtfReader::OnByte(std::uint8_t Byte, bool Literal) {
  // A \'xx byte counts as one fallback character.
  if (!Literal && FFallbackLeft > 0) {
    --FFallbackLeft;
    return;
  }
  switch (State().Dest) {
    case TDestination::ColorTable:
      // Each ';' ends a colour entry, and text in between is ignored.
      if (Byte == ';') {
        FColors.push_back(FColorGiven ? std::optional<QColor>(QColor(FRed, FGreen, FBlue)) : std::nullopt);
        FRed = FGreen = FBlue = 0;
        FColorGiven = false;
      }
      return;
    case TDestination::FontTable:
      if (Literal && Byte == ';') {
        FlushBytes();
        FinishFontEntry();
      } else if (FFontOpen) {
        FBytes += static_cast<char>(Byte);
      }
      return;
    case TDestination::Body:
    case TDestination::ListText:
      if (Literal && Byte == '\t') {
        FlushBytes();
        // The bytes before the tab are decoded first, so the order of the characters is kept.
        EmitChar(u'\t');
      } else if (!Literal || Byte >= 0x20) {
        FBytes += static_cast<char>(Byte);
      }
      return;
    default: return;
  }
}

void TRtfReader::OnUnicode(std::int32_t Value) {
  // A signed 16-bit value: negative numbers stand for U+8000 and above.
  std::int32_t code = Value < 0 ? Value + 0x10000 : Value;
  EmitChar(code >= 0 && code <= 0xFFFF ? static_cast<char16_t>(code) : char16_t{0xFFFD});
  FFallbackLeft = State().FallbackCount;
}

// Inside the font table, the entry being read supplies the code page for its name's bytes;
// elsewhere the current font supplies it. 0 means none was given, and the document's code page is
// used.
int TRtfReader::CurrentCodePage() const {
  const TGroupState& state = FStack.back();
  int codePage = 0;
  if (state.Dest == TDestination::FontTable) {
    codePage = FFontEntry.CodePage;
  } else if (const TFontEntry* font = FontAt(state.Char.Font)) {
    codePage = font->CodePage;
  }
  return codePage != 0 ? codePage : FAnsiCodePage;
}

void TRtfReader::FlushBytes() {
  if (FBytes.empty()) return;
  // Decoded together: the two bytes of a double-byte character arrive as two "\'xx".
  const std::u16string text = DecodeCodePage(FBytes, CurrentCodePage());
  FBytes.clear();
  for (const char16_t c : text) EmitChar(c);
}

void TRtfReader::EmitChar(char16_t Char) {
  // Pairs surrogates from "\uN\uN"; a lone half becomes U+FFFD. 0 only settles a pending half.
  const bool high = Char >= 0xD800 && Char <= 0xDBFF;
  const bool low = Char >= 0xDC00 && Char <= 0xDFFF;
  if (FPendingHigh != 0) {
    const char16_t pending = FPendingHigh;
    FPendingHigh = 0;
    if (low) {
      Route(pending);
      Route(Char);
      return;
    }
    // A high half that no low half follows becomes U+FFFD, and the current character is then
    // handled on its own.
    Route(0xFFFD);
  }
  if (Char == 0) return;
  if (high) {
    FPendingHigh = Char;
  } else {
    // A low half with no high half before it becomes U+FFFD.
    Route(low ? char16_t{0xFFFD} : Char);
  }
}

// Sends the character to body text, to held list text or to the open font entry's name, by the
// group's destination; in any other destination it is dropped.
void TRtfReader::Route(char16_t Char) {
  TGroupState& state = State();
  switch (state.Dest) {
    case TDestination::Body: AppendBody(Char); break;
    case TDestination::ListText:
      // Hidden and dropped characters are not held for the list text.
      if (!state.Char.Hidden && !IsDroppedTextChar(Char)) FListText.emplace_back(Char, state.Char);
      break;
    case TDestination::FontTable:
      if (FFontOpen) FFontEntry.Family += QChar(Char);
      break;
    default: break;
  }
}

// Hidden (\v) text and dropped characters leave no trace, not even a new block. The paragraph and
// character state at each character are remembered, for finishing a last block that no \par
// closes.
void TRtfReader::AppendBody(char16_t Char) {
  const TGroupState& state = State();
  if (state.Char.Hidden) return;
  if (IsDroppedTextChar(Char)) return;
  BeginBlockIfNeeded();
  // Held list text goes in before the paragraph's first character.
  SettleListText();
  AppendRun(Char, state.Char);
  FBlockHasContent = true;
  FContentPara = state.Para;
  FContentChar = state.Char;
}

// For example, bold "ab" followed by plain "c": "ab" is inserted as one fragment when "c" arrives.
void TRtfReader::AppendRun(char16_t Char, const TCharState& Format) {
  if (!FRun.isEmpty() && !(FRunFormat == Format)) FlushRun();
  FRunFormat = Format;
  FRun += QChar(Char);
}

void TRtfReader::FlushRun() {
  if (FRun.isEmpty()) return;
  FCursor.insertText(FRun, CharFormat(FRunFormat));
  FRun.clear();
}

void TRtfReader::BeginBlockIfNeeded() {
  if (!FNeedNewBlock) return;
  FlushRun();
  // Inserted with empty formats; FinishBlock sets the real ones when the paragraph ends.
  FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  FNeedNewBlock = false;
  FBlockHasContent = false;
}

// Decided by the paragraph state at the time: the held list text is inserted only when the
// paragraph is not a bullet, and is discarded otherwise.
void TRtfReader::SettleListText() {
  if (FListText.empty()) return;
  // The bullet is drawn by the list; a number of a numbered list stays as text.
  if (!State().Para.Bullet) {
    std::vector<std::pair<char16_t, TCharState>> text;
    text.swap(FListText);
    for (const auto& [c, format] : text) AppendRun(c, format);
    FBlockHasContent = true;
  }
  FListText.clear();
}

// Pending bytes and any pending surrogate are settled first, so the paragraph's last characters
// land in it. A paragraph without text still becomes a block, and the next block is opened only
// when something follows.
void TRtfReader::EndParagraph() {
  FlushBytes();
  EmitChar(0);
  BeginBlockIfNeeded();
  SettleListText();
  FinishBlock(State().Para, State().Char);
  FNeedNewBlock = true;
}

void TRtfReader::FinishBlock(const TParaState& Para, const TCharState& Char) {
  // The pending run goes in first, so its text lands in this block.
  FlushRun();
  FCursor.setBlockFormat(ToBlockFormat(Para));
  FCursor.setBlockCharFormat(CharFormat(Char));
  // A paragraph without a bullet ends the running list, so the next bullet paragraph starts a new
  // one.
  if (!Para.Bullet) {
    FList = nullptr;
    return;
  }
  if (FList) {
    FList->add(FCursor.block());
  } else {
    QTextListFormat format;
    format.setStyle(QTextListFormat::ListDisc);
    // The paragraph's own left indent places the text; the bullet hangs before it.
    format.setIndent(0);
    FList = FCursor.createList(format);
  }
}

void TRtfReader::FinishFontEntry() {
  if (!FFontOpen) return;
  FlushBytes();
  FFontOpen = false;
  FFontEntry.Family = FFontEntry.Family.trimmed();
  // A later entry with the same number replaces an earlier one.
  FFonts[FFontNumber] = FFontEntry;
}

// A negative number, or one missing from the table, falls back to the \deff font; the result is
// nullptr when that font is missing too.
const TFontEntry* TRtfReader::FontAt(int Number) const {
  auto found = FFonts.find(Number < 0 ? FDefaultFont : Number);
  if (found == FFonts.end()) found = FFonts.find(FDefaultFont);
  return found != FFonts.end() ? &found->second : nullptr;
}

std::optional<QColor> TRtfReader::ColorAt(int Index) const {
  // Index 0 is the automatic colour (the document's default), whatever the table's first
  // entry says.
  if (Index <= 0 || static_cast<std::size_t>(Index) >= FColors.size()) return std::nullopt;
  return FColors[static_cast<std::size_t>(Index)];
}

// A missing or nameless font takes the default font's family; colour index 0 or one beyond the
// table leaves the colour unset, so the document's default applies.
QTextCharFormat TRtfReader::CharFormat(const TCharState& State) const {
  QTextCharFormat format;
  const TFontEntry* font = FontAt(State.Font);
  format.setFontFamilies({font && !font->Family.isEmpty() ? font->Family : FDefaultFamily});
  // Half-points to points, so 17 gives 8.5.
  format.setFontPointSize(State.HalfPoints / 2.0);
  format.setFontWeight(State.Bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(State.Italic);
  format.setFontUnderline(State.Underline);
  format.setFontStrikeOut(State.Strike);
  if (const auto color = ColorAt(State.Fore)) format.setForeground(*color);
  if (const auto color = ColorAt(State.Back)) format.setBackground(*color);
  return format;
}

}  // namespace

// Leading whitespace is allowed, and the check is case-sensitive.
bool IsRtf(std::string_view Source) {
  const std::size_t start = Source.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && Source.substr(start).starts_with("{\\rtf");
}

// Replaces the document's content without recording undo history, then restores the previous undo
// setting.
void ReadRtf(std::string_view Source, QTextDocument& Document, const QFont& DefaultFont) {
  const bool undo = Document.isUndoRedoEnabled();
  Document.setUndoRedoEnabled(false);
  Document.clear();
  if (IsRtf(Source)) {
    TRtfReader reader(Document, DefaultFont);
    // Reading starts at the first '{', past the leading whitespace that IsRtf allowed.
    reader.Read(Source.substr(Source.find('{')));
  } else {
    ReadPlainText(Source, Document, DefaultFont);
  }
  Document.setUndoRedoEnabled(undo);
}

}  // namespace tav
