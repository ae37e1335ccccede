/*
 * Sends the log channels through Qt's logging to stderr. An AppLogger method checks its category's
 * level and passes the text to QMessageLogger; once installMessageHandler() has run, Qt calls
 * handler(), which writes the line. consoleLine() bypasses this path and writes to TraceOutput.
 */
#include "core/AppLog.h"

#include "core/TraceOutput.h"

#include <QFileInfo>
#include <QMutex>

#include <cstdio>

// QtInfoMsg is the lowest level enabled by default, so debug() prints nothing until a Qt logging
// rule turns it on for the category.
Q_LOGGING_CATEGORY(lcGeneral, "com.zorvane.general", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScanner, "com.zorvane.scanner", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMetadata, "com.zorvane.metadata", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCore, "com.zorvane.core", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "com.zorvane.ui", QtInfoMsg)

void AppLogger::error(const QString& message) const
{
    // Checked first so that a disabled level builds no message. noquote() keeps QDebug from
    // putting the text in quotes and escaping it.
    if (m_category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).critical().noquote()
            << QStringLiteral("❌ ") + message;
}

void AppLogger::errorEntry(const QString& text) const
{
    if (m_category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).critical().noquote() << text;
}

void AppLogger::warningEntry(const QString& text) const
{
    if (m_category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).warning().noquote() << text;
}

void AppLogger::warning(const QString& message) const
{
    if (m_category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).warning().noquote()
            << QStringLiteral("⚠️ ") + message;
}

void AppLogger::info(const QString& message) const
{
    if (m_category.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).info().noquote() << message;
}

void AppLogger::debug(const QString& message) const
{
    if (m_category.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).debug().noquote() << message;
}

namespace AppLog {

const AppLogger& general()
{
    // Built on the first call. The logger keeps a reference to the category, which is a static
    // object and so stays valid.
    static const AppLogger logger(lcGeneral());
    return logger;
}
const AppLogger& scanner()
{
    static const AppLogger logger(lcScanner());
    return logger;
}
const AppLogger& metadata()
{
    static const AppLogger logger(lcMetadata());
    return logger;
}
const AppLogger& core()
{
    static const AppLogger logger(lcCore());
    return logger;
}
const AppLogger& ui()
{
    static const AppLogger logger(lcUi());
    return logger;
}

QString privatePath(const QString& path)
{
    // "/roms/snes/a.sfc" gives "a.sfc"; a path that ends in a slash gives an empty text.
    return QFileInfo(path).fileName();
}

namespace {
const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        // Warnings print as "default", the same word as the fallback below.
        return "default";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fault";
    }
    return "default";
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static QMutex mutex;
    // Qt's own pattern, when one is set, replaces the line's form: "%{time boot}" stamps each line
    // on the monotonic clock for whoever times the program from outside.
    static const bool patterned = qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN");
    // Formatted before the lock is taken, so other threads wait only for the write itself.
    const QByteArray text = (patterned ? qFormatLogMessage(type, context, message) : message).toUtf8();
    QMutexLocker lock(&mutex);
    if (patterned)
        std::fprintf(stderr, "%s\n", text.constData());
    else
        std::fprintf(stderr, "Zorvane[%s] %s: %s\n", context.category ? context.category : "default",
                     levelName(type), text.constData());
    // Qt aborts the program once the handler returns from a fatal message, so the line has to be
    // out by then.
    std::fflush(stderr);
}
} // namespace

void installMessageHandler()
{
    // Calling this again sets the same handler, so the repeated call during start-up changes
    // nothing.
    qInstallMessageHandler(handler);
}

} // namespace AppLog

void consoleLine(const QString& line)
{
    TraceOutput::standard().line(line.toUtf8());
}
