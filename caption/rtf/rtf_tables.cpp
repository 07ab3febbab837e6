/*
 * Holds the fixed word lists the RTF reader and writer share, and the lookups over them: symbol
 * control words mapped to their characters in both directions, destinations whose content is
 * skipped, and the underline words. Every lookup is a linear scan of a small constexpr array with
 * exact, case-sensitive comparison, so a word matches only as written ("mmathPr" but not
 * "mmathpr").
 */
#include "caption/rtf/rtf_tables.h"

#include <algorithm>
#include <iterator>

namespace tav {
namespace {

struct TSymbolWord {
  std::string_view Name;
  char16_t Char;
};

// Each name and each character appears once, so RtfSymbolWordChar and RtfSymbolWordFor undo each
// other. Because tab is listed, the writer emits it as "\tab " rather than as a raw byte.
constexpr TSymbolWord kSymbolWords[] = {
    {"tab", u'\t'},        {"line", 0x2028},    {"emdash", 0x2014},  {"endash", 0x2013},
    {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201C},
    {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
    {"zwj", 0x200D},       {"zwnj", 0x200C},    {"ltrmark", 0x200E}, {"rtlmark", 0x200F},
};

constexpr std::string_view kSkippedDestinations[] = {
    "aftncn",        "aftnsep",      "aftnsepc",    "annotation",
    "atnauthor",     "atndate",      "atnicn",      "atnid",
    "atnparent",     "atnref",       "atntime",     "atrfend",
    "atrfstart",     "author",       "bkmkend",     "bkmkstart",
    "blipuid",       "buptim",       "category",    "colorschememapping",
    "comment",       "company",      "creatim",     "datafield",
    "datastore",     "docvar",       "doccomm",     "fldinst",
    "filetbl",       "footer",       "footerf",     "footerl",
    "footerr",       "footnote",     "ftncn",       "ftnsep",
    "ftnsepc",       "generator",    "header",      "headerf",
    "headerl",       "headerr",      "hlinkbase",   "info",
    "keywords",      "latentstyles", "listpicture", "manager",
    "mmathPr",       "nonshppict",   "object",      "objdata",
    "operator",      "pgdsctbl",     "pict",        "printim",
    "private",       "revtbl",       "revtim",      "rsidtbl",
    "shppict",       "sn",           "sp",          "stylesheet",
    "subject",       "sv",           "tc",          "template",
    "themedata",     "title",        "txe",         "userprops",
    "wgrffmtfilter", "xe",           "xmlnstbl",
};

// "ulnone" and the colour word "ulc" are absent, and matching is exact, so neither is taken as a
// form of "ul".
constexpr std::string_view kUnderlineWords[] = {
    "ul",   "uld",   "uldash",   "uldashd",   "uldashdd",   "uldb",      "ulhair",     "ulhwave", "ulldash",
    "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave",
};

}  // namespace

char16_t RtfSymbolWordChar(std::string_view Name) {
  for (const TSymbolWord& word : kSymbolWords)
    if (word.Name == Name) return word.Char;
  // 0 means "no symbol word"; no entry maps to 0, so callers can test the result directly.
  return 0;
}

std::string_view RtfSymbolWordFor(char16_t Char) {
  for (const TSymbolWord& word : kSymbolWords)
    if (word.Char == Char) return word.Name;
  return {};
}

bool IsSkippedRtfDestination(std::string_view Name) {
  return std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), Name) !=
         std::end(kSkippedDestinations);
}

bool IsDroppedTextChar(char16_t Char) {
  // Tab is exempt because it travels as the symbol word "\tab".
  return (Char < 0x20 && Char != u'\t') || Char == 0x7F || Char == 0x2029 || Char == 0xFFFC;
}

bool IsRtfUnderlineWord(std::string_view Name) {
  return std::find(std::begin(kUnderlineWords), std::end(kUnderlineWords), Name) != std::end(kUnderlineWords);
}

}  // namespace tav
