#pragma once

#include <QString>
#include <QTextBlockFormat>

#include "caption/rtf/rtf_tables.h"

// The RTF reader's state: what a group saves and restores, and what the font table holds.

namespace tav {

enum class TAlign { Left, Centre, Right, Justify };

struct TCharState : TRtfCharAttributes {
  TCharState() { Font = -1; }  // -1: the document's default font ("\deff")
  bool Hidden = false;
  bool operator==(const TCharState&) const = default;
};

struct TParaState {
  TAlign Align = TAlign::Left;
  int Left = 0;  // twips, as all of these
  int Right = 0;
  int First = 0;
  int Before = 0;
  int After = 0;
  int Line = 0;  // "\sl": 0 single, > 0 at least, < 0 exactly; 240ths with LineMultiple
  bool LineMultiple = false;
  bool Rtl = false;
  bool Bullet = false;
};

enum class TDestination {
  Body,
  FontTable,
  ColorTable,
  ListText,  // "\pntext", "\listtext": the bullet or number as plain text for old readers
  Pn,
  ListTable,
  ListOverrideTable,
};

struct TGroupState {
  TCharState Char;
  TParaState Para;
  int FallbackCount = 1;  // "\uc"
  TDestination Dest = TDestination::Body;
};

struct TFontEntry {
  QString Family;
  int CodePage = 0;  // 0: the document's ANSI code page
};

/// The paragraph format a paragraph state stands for: twips become pixels at 96 dpi, the
/// direction is left-to-right unless "\rtlpar". A left-to-right paragraph's alignment is
/// physical (Qt::AlignAbsolute); a right-to-left one's is logical, "\ql" (and no
/// alignment) its start at the right edge, "\qr" its end at the left edge.
QTextBlockFormat ToBlockFormat(const TParaState& Para);

}  // namespace tav
