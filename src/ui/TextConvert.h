#pragma once

// The model speaks UTF-8 byte strings; the window speaks QString. File names go through the
// file system's own encoding.

#include <QFile>
#include <QString>
#include <string>

inline QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::string ToStd(const QString& text)
{
    return text.toStdString();
}

inline std::string FileNameToStd(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}
