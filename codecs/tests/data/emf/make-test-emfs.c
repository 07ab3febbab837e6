// Writes device-72dpi.emf, mapmode-twips-1200dpi.emf and text-core-fonts.emf with libUEMF
// (Debian libuemf-dev): cc make-test-emfs.c -luemf && ./a.out
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uemf.h>
#include <uemf_utf.h>

// The file being built. start creates it and finish writes and frees it, so the drawing helpers
// only work between those two calls.
static EMFTRACK *et;
// The object table shared by brush, pen, text and drop; each created object holds a slot here
// until drop deletes it.
static EMFHANDLES *eht;

// Records are handed over with U_REC_FREE, so libUEMF frees them. A null record from a failed _set
// call, or a failed append, stops the program.
static void put(char *rec) { if (!rec || emf_append((PU_ENHMETARECORD)rec, et, U_REC_FREE)) { fprintf(stderr, "append failed\n"); exit(1); } }

// bounds and frame go into the header as given; dev is the reference device in pixels and mm its
// size in millimetres.
static void start(const char *name, U_RECTL bounds, U_RECTL frame, U_SIZEL dev, U_SIZEL mm, const char *what) {
  if (emf_start(name, 100000, 25000, &et) || htable_create(128, 128, &eht)) exit(1);
  // The description is two NUL-terminated strings followed by a closing NUL. sprintf's return
  // value leaves out its terminator, hence the +1s, so n counts every NUL.
  char desc[256]; size_t n = 0;
  n += sprintf(desc, "libUEMF 0.2.8") + 1;
  n += sprintf(desc + n, "%s", what) + 1;
  desc[n++] = 0;
  size_t len;
  // Header strings are UTF-16LE; passing n converts the embedded NULs as well.
  uint16_t *wdesc = U_Utf8ToUtf16le(desc, n, &len);
  put(U_EMRHEADER_set(bounds, frame, NULL, (U_CBSTR)n, wdesc, dev, mm, 0));
  free(wdesc);
}

// Creates a solid brush and selects it at once, returning the handle so the caller can drop it
// after drawing.
static uint32_t brush(U_COLORREF c) {
  uint32_t ih; put(createbrushindirect_set(&ih, eht, logbrush_set(U_BS_SOLID, c, 0))); put(selectobject_set(ih, eht)); return ih;
}
// The pen width goes in the point's x. In GDI, a width of 0 draws the thinnest line the device can
// show.
static uint32_t pen(U_COLORREF c, int w) {
  uint32_t ih; U_POINT wp = {w, 0}; put(createpen_set(&ih, eht, logpen_set(U_PS_SOLID, wp, c))); put(selectobject_set(ih, eht)); return ih;
}
static void drop(uint32_t ih) { put(deleteobject_set(&ih, eht)); }

// Draws one UTF-8 string at (x, y) in the given face. A negative height asks GDI to match the
// character height rather than the cell height.
static void text(const char *face, int height, int x, int y, const char *utf8) {
  size_t flen; uint16_t *wface = U_Utf8ToUtf16le(face, 0, &flen);
  U_LOGFONT lf = logfont_set(height, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                             U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, wface);
  free(wface);
  uint32_t ih;
  put(extcreatefontindirectw_set(&ih, eht, (char *)&lf, NULL));
  put(selectobject_set(ih, eht));
  size_t len; uint16_t *w = U_Utf8ToUtf16le(utf8, 0, &len);
  // height is negative, so -height is the positive size; for example, -720 gives advances for 720
  // units.
  uint32_t *dx = dx_set(-height, U_FW_NORMAL, len);
  // Right and bottom lie below left and top, so this rectangle is empty and states no clip or
  // opaque box.
  U_RECTL none = {0, 0, -1, -1};
  PU_EMRTEXT et_ = (PU_EMRTEXT)emrtext_set((U_POINTL){x, y}, len, 2, w, U_ETO_NONE, none, dx);
  put(U_EMREXTTEXTOUTW_set(none, U_GM_COMPATIBLE, 1.0, 1.0, et_));
  free(et_); free(w); free(dx);
  // The stock font is selected back before the created font is deleted, so the stream never
  // deletes a font that is still selected.
  put(selectobject_set(U_DEVICE_DEFAULT_FONT, eht));
  drop(ih);
}

// Every file ends with an EOF record before emf_finish writes it. Both globals are freed so the
// next start begins afresh.
static void finish() { put(U_EMREOF_set(0, NULL, et)); if (emf_finish(et, eht)) exit(1); emf_free(&et); htable_free(&eht); }

// Each start…finish pair writes one file with records of its own, so map mode and selections do
// not carry over between files.
int main(void) {
  // A4 landscape on a 1200-dpi letter-size reference device, drawn in twips (y up).
  start("mapmode-twips-1200dpi.emf", (U_RECTL){0, -9920, 14030, 0}, (U_RECTL){0, -20999, 29699, 0},
        (U_SIZEL){10205, 13181}, (U_SIZEL){216, 279}, "MM_TWIPS, A4 landscape, 1200 dpi");
  // In MM_TWIPS, 1440 units make one inch and y grows upward. The page rectangle of 16838 x 11906
  // twips is 297 x 210 mm, A4 landscape.
  put(U_EMRSETMAPMODE_set(U_MM_TWIPS));
  put(U_EMRSETBKMODE_set(U_TRANSPARENT));
  // The outline has the same pale colour as the fill, so the page rectangle shows no border.
  uint32_t b = brush(U_RGB(255, 255, 0xAD)), p = pen(U_RGB(255, 255, 0xAD), 0);
  put(U_EMRRECTANGLE_set((U_RECTL){0, 11906, 16838, 0}));
  drop(b); drop(p);
  b = brush(U_RGB(255, 0, 0)); p = pen(U_RGB(0, 0, 0), 0);
  // An L shape measured in inches of 1440 twips: a column 1 inch wide rising to 4 inches, and a
  // bar 1 inch high running out to 4 inches.
  U_POINT16 l[] = {{1440, 1440}, {1440, 5760}, {2880, 5760}, {2880, 2880}, {5760, 2880}, {5760, 1440}};
  put(U_EMRPOLYGON16_set((U_RECTL){0, 0, -1, -1}, 6, l));
  // Only the brush is dropped; the black pen stays selected and outlines the blue rectangle too.
  drop(b);
  b = brush(U_RGB(0, 0, 255));
  // The rectangle is 2880 x 2160 twips, which is 2 x 1.5 inches.
  put(U_EMRRECTANGLE_set((U_RECTL){12960, 10800, 15840, 8640}));
  drop(b); drop(p);
  put(U_EMRSETTEXTCOLOR_set(U_RGB(0, 0x80, 0)));
  put(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
  // -720 twips is a half-inch character height; a baseline y of 10080 is 7 inches above the
  // origin.
  text("Arial", -720, 1440, 10080, "Twips, y up");
  finish();

  // A 72-dpi reference device (letter size), device pixels.
  start("device-72dpi.emf", (U_RECTL){0, 0, 108, 80}, (U_RECTL){0, 0, 3837, 2857}, (U_SIZEL){612, 792},
        (U_SIZEL){216, 279}, "MM_TEXT, 72 dpi");
  b = brush(U_RGB(255, 255, 255)); p = pen(U_RGB(0, 0x80, 0), 1);
  // 109 x 81 reaches one past the 108 x 80 bounds, since GDI rectangles leave out their right and
  // bottom edges.
  put(U_EMRRECTANGLE_set((U_RECTL){0, 0, 109, 81}));
  drop(b); drop(p);
  b = brush(U_RGB(255, 0, 0)); p = pen(U_RGB(255, 0, 0), 1);
  // A red circle 40 pixels across, outlined in the same red.
  put(U_EMRELLIPSE_set((U_RECTL){20, 20, 60, 60}));
  drop(b); drop(p);
  put(U_EMRSETBKMODE_set(U_TRANSPARENT));
  put(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
  // At 72 dpi, 12 pixels is 12 points.
  text("Times New Roman", -12, 64, 44, "72 dpi");
  finish();

  // One line in each core family, on a 96-dpi device: 320 x 200 pixels.
  start("text-core-fonts.emf", (U_RECTL){0, 0, 319, 199}, (U_RECTL){0, 0, 8467, 5292}, (U_SIZEL){1024, 768},
        (U_SIZEL){271, 203}, "core font families");
  put(U_EMRSETBKMODE_set(U_TRANSPARENT));
  put(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
  const char *faces[] = {"Arial", "Times New Roman", "Courier New", "MS Sans Serif", "Wingdings"};
  // The baselines fall at 32, 70, 108, 146 and 184, 38 pixels apart and all inside the 200-pixel
  // height.
  for (int i = 0; i < 5; ++i) text(faces[i], -28, 8, 32 + 38 * i, "Hamburg 0123");
  finish();
  return 0;
}
