#pragma once

#include <QTextCharFormat>

#include <functional>

class QTextDocument;

namespace tav {

/// Replaces the character format of every run and every paragraph mark of Document by
/// what Change makes of it, without adding to the undo history (the change is not the
/// user's).
void ChangeCharFormats(QTextDocument& Document, const std::function<QTextCharFormat(QTextCharFormat)>& Change);

}  // namespace tav
