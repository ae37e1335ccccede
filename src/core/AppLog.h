#pragma once

#include <QLoggingCategory>
#include <QString>

// One log channel (category "com.zorvane.<name>") with the four levelled functions.
class AppLogger {
  public:
    explicit AppLogger(const QLoggingCategory& category) : m_category(category) {}

    void error(const QString& message) const;   // "❌ <message>"
    void warning(const QString& message) const; // "⚠️ <message>"
    void info(const QString& message) const;
    void debug(const QString& message) const;
    // Error- and warning-level entries whose text carries its own sign (no prefix added).
    void errorEntry(const QString& text) const;
    void warningEntry(const QString& text) const;

    const QLoggingCategory& category() const { return m_category; }

  private:
    const QLoggingCategory& m_category;
};

namespace AppLog {
const AppLogger& general();
const AppLogger& scanner();
const AppLogger& metadata();
const AppLogger& core();
const AppLogger& ui();

// The file name of a path: what logs show of a private value.
QString privatePath(const QString& path);

// Routes Qt messages to stderr as "Zorvane[<category>] <level>: <text>".
void installMessageHandler();
} // namespace AppLog

// Plain developer trace line on standard output: at once on a terminal, else buffered for at
// most a second (see TraceOutput).
void consoleLine(const QString& line);
