#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

/// Test failures show QStrings as text.
inline void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

namespace tav::testing_rtf {

/// The bytes of a file in the test data folder.
std::string ReadData(const char* Name);
/// A document read from Source with the caption editor's default font (Tahoma 8 pt).
std::unique_ptr<QTextDocument> Load(std::string_view Source);
/// Every paragraph and run with the attributes the caption uses, one line each, so two
/// documents compare as text and a failure shows where they differ. Direction and
/// alignment are described as Qt lays the paragraph out (resolved direction, side).
QString Describe(const QTextDocument& Document);
/// Empty when the two descriptions are equal, else the first line where they differ.
std::string FirstDifference(const QString& Expected, const QString& Actual);
/// Where Qt puts Block's text when Document is laid out on a 600-pixel line without
/// margin: "left", "right", "centre", or "between" / "not one line" when it is none of them.
QString LaidOutSide(QTextDocument& Document, const QTextBlock& Block);
/// The document's text with paragraphs joined by '\n'.
QString PlainText(const QTextDocument& Document);

}  // namespace tav::testing_rtf
