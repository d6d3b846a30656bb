#pragma once

// The model speaks UTF-8 byte strings; the window speaks QString. File names go through the
// file system's own encoding.

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

inline QString FromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string ToStd(const QString& text)
{
    return text.toStdString();
}

inline std::string FileNameToStd(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

// A text typed into a table keeps no control characters: they could only reach the file as
// characters the writer leaves out.
inline QString WithoutControls(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text;
}
