/*
 * Replaces Qt's process-wide message handler with one that stores matching messages, and puts the
 * former handler back when it ends. The handler is a plain function, so it reaches the capture
 * through one static pointer; two captures must therefore not be alive at once.
 */
#pragma once

// Records what the Core channel writes while alive, debug lines included.
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class LogCapture {
  public:
    struct Entry {
        QtMsgType type;
        QString text;
    };

    LogCapture()
    {
        active() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("com.zorvane.core.debug=true"));
        previous = qInstallMessageHandler(record);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        // Empty rules drop whatever was set through setFilterRules, including rules set before
        // this capture.
        QLoggingCategory::setFilterRules(QString());
        active() = nullptr;
    }
    // A copy would restore the handler a second time when it ended.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines(QtMsgType type) const
    {
        QStringList texts;
        for (const Entry& entry : entries)
            if (entry.type == type)
                texts.append(entry.text);
        return texts;
    }
    QStringList lines() const
    {
        QStringList texts;
        for (const Entry& entry : entries)
            texts.append(entry.text);
        return texts;
    }
    void clear() { entries.clear(); }

    QList<Entry> entries;

  private:
    static LogCapture*& active()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (active() && context.category && QByteArray(context.category) == "com.zorvane.core")
            active()->entries.append({type, message});
    }

    QtMessageHandler previous = nullptr;
};
