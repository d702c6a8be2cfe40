// Conversions at the widget boundary: control texts are code-page bytes, widgets
// hold QStrings.
#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace qtfront {

inline QString ToQt(std::string_view bytes) {
  const std::string utf8 = plat::CodePageToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string FromQt(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return plat::Utf8ToCodePage(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A file path as the file system names it (its own bytes, whatever the code page),
// which is what opening the file needs.
inline std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

// An edit's text keeps its lines apart with CR LF; a text widget with LF.
inline QString ModelLinesToQt(std::string_view bytes) {
  QString text = ToQt(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

inline std::string QtLinesToModel(QString text) {
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQt(text);
}

}  // namespace qtfront
