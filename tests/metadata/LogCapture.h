/*
 * Takes over Qt's process-wide message handler for the lifetime of an object and gives the
 * previous one back at the end. The handler is a plain function without a context argument, so it
 * finds the object through one static pointer; captures must therefore not overlap. Writers and
 * readers share a mutex.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

// Collects the log messages written while it lives ("<level>: <text>"), from any thread.
class LogCapture {
  public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList warnings() const { return withPrefix(QStringLiteral("warning: ")); }
    QStringList infos() const { return withPrefix(QStringLiteral("info: ")); }
    bool contains(const QString& text) const
    {
        // Searches a copy, so the mutex is not held during the search.
        const QStringList all = lines();
        return std::any_of(all.cbegin(), all.cend(),
                           [&](const QString& line) { return line.contains(text); });
    }

  private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        LogCapture* capture = current();
        if (!capture)
            return;
        // Debug, critical and fatal messages all become "other: ", so neither warnings() nor
        // infos() returns them.
        const char* level = type == QtWarningMsg ? "warning: " : type == QtInfoMsg ? "info: " : "other: ";
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines.append(QLatin1String(level) + message);
    }
    QStringList withPrefix(const QString& prefix) const
    {
        QStringList result;
        // The prefix is cut off: "warning: disk full" comes back as "disk full".
        for (const QString& line : lines())
            if (line.startsWith(prefix))
                result.append(line.mid(prefix.size()));
        return result;
    }

    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
