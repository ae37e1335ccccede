#pragma once

#include <QString>

#include <stdexcept>

// A failed shader pack install (other than its download). what() is the message, in UTF-8.
class ShaderPackError : public std::runtime_error {
  public:
    explicit ShaderPackError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
