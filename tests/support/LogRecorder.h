#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what the log channels write while it lives, from any thread. Given a channel
// ("com.zorvane.core"), it keeps that channel's entries only and switches its debug lines on.
// A recorder made while another lives takes the entries until it goes.
class LogRecorder {
  public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogRecorder() : LogRecorder(QByteArray()) {}
    explicit LogRecorder(const char* channel) : LogRecorder(QByteArray(channel)) {}
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        if (!m_channel.isEmpty())
            QLoggingCategory::setFilterRules(QString());
        current() = m_outer;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QList<Entry> entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    // The texts of every entry, or of one level.
    QStringList lines() const
    {
        QStringList texts;
        for (const Entry& entry : entries())
            texts.append(entry.text);
        return texts;
    }
    QStringList lines(QtMsgType type) const
    {
        QStringList texts;
        for (const Entry& entry : entries())
            if (entry.type == type)
                texts.append(entry.text);
        return texts;
    }
    QStringList warnings() const { return lines(QtWarningMsg); }
    QStringList infos() const { return lines(QtInfoMsg); }
    // True when an entry's text contains `part`.
    bool contains(const QString& part) const
    {
        for (const Entry& entry : entries())
            if (entry.text.contains(part))
                return true;
        return false;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

  private:
    explicit LogRecorder(const QByteArray& channel) : m_channel(channel), m_outer(current())
    {
        current() = this;
        if (!m_channel.isEmpty())
            QLoggingCategory::setFilterRules(QString::fromUtf8(m_channel) + QStringLiteral(".debug=true"));
        m_previous = qInstallMessageHandler(&LogRecorder::record);
    }

    static LogRecorder*& current()
    {
        static LogRecorder* recorder = nullptr;
        return recorder;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        LogRecorder* recorder = current();
        if (!recorder)
            return;
        const QByteArray category(context.category ? context.category : "");
        if (!recorder->m_channel.isEmpty() && category != recorder->m_channel)
            return;
        QMutexLocker lock(&recorder->m_mutex);
        recorder->m_entries.append({type, QString::fromUtf8(category), message});
    }

    QByteArray m_channel;
    LogRecorder* m_outer; // a recorder this one hides while it lives
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};
