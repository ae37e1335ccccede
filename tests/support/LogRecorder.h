#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Collects the entries every log channel writes while it lives (GUI thread only).
class LogRecorder {
  public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogRecorder() : m_previous(qInstallMessageHandler(&LogRecorder::record)) { current() = this; }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const QList<Entry>& entries() const { return m_entries; }

    // True when an entry's text contains `part`.
    bool contains(const QString& part) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.text.contains(part))
                return true;
        }
        return false;
    }

  private:
    static LogRecorder*& current()
    {
        static LogRecorder* capture = nullptr;
        return capture;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (LogRecorder* capture = current())
            capture->m_entries.append({type, QString::fromUtf8(context.category), message});
    }

    QtMessageHandler m_previous;
    QList<Entry> m_entries;
};
