// Conversions at the widget boundary: control texts are bytes in the code page (or
// in a control's own charset), widgets hold QStrings.
#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

#include "encoding/codepage.h"
#include "winapi/window.h"

namespace qtfront {

inline QString Utf8ToQt(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline QString ToQt(std::string_view bytes) { return Utf8ToQt(plat::CodePageToUtf8(bytes)); }

// Bytes in a control's charset (the entry table's cells).
inline QString ControlToQt(plat::Window ctl, std::string_view bytes) {
  return Utf8ToQt(plat::ControlTextToUtf8(ctl, bytes));
}

inline std::string QtToUtf8(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// A file path as the file system names it (its own bytes, whatever the code page),
// which is what opening the file needs.
inline std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

// An edit's text as the user sees it (what was typed, when its charset cannot hold
// it); the edit keeps its lines apart with CR LF, a text widget with LF.
inline QString EditLinesToQt(plat::Window edit) {
  QString text = Utf8ToQt(plat::EditTextUtf8(edit));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

inline std::string QtLinesToUtf8(QString text) {
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return QtToUtf8(text);
}

}  // namespace qtfront
