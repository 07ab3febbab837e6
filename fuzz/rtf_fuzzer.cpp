// Feeds arbitrary bytes to the RTF reader (plain text when they do not start as RTF).
// What it loads must write as 7-bit RTF that reads back to the same text; crashes,
// overreads, hangs and huge allocations are faults.

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "caption/rtf/rtf_reader.h"
#include "caption/rtf/rtf_writer.h"

namespace {

QString Text(const QTextDocument& Document) {
  QString text;
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    text += block.text();
    text += QChar(0x2029);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static int argc = 1;
  static char name[] = "rtf_fuzzer";
  static char* argv[] = {name, nullptr};
  static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  (void)offscreen;

  const std::string_view source(reinterpret_cast<const char*>(Data), Size);
  const QFont font(QStringLiteral("Tahoma"), 8);
  QTextDocument document;
  tav::ReadRtf(source, document, font);

  const std::string written = tav::WriteRtf(document);
  for (const char c : written)
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  QTextDocument again;
  tav::ReadRtf(written, again, font);
  if (Text(again) != Text(document)) std::abort();
  return 0;
}
