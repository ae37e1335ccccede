/*
 * Replaces Qt's global message handler while an object lives and puts the former one back
 * afterwards. Qt takes a plain function, so the static handler finds the object through a static
 * pointer. Captured messages are not passed on to the former handler.
 */
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Collects the log messages sent while it lives (tests run one at a time).
class CapturedLog {
  public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    CapturedLog() : m_previous(qInstallMessageHandler(&CapturedLog::handle)) { active() = this; }
    ~CapturedLog()
    {
        qInstallMessageHandler(m_previous);
        active() = nullptr;
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    const QList<Entry>& entries() const { return m_entries; }
    QStringList texts() const
    {
        QStringList out;
        for (const Entry& e : m_entries)
            out.append(e.text);
        return out;
    }

  private:
    static CapturedLog*& active()
    {
        static CapturedLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The pointer is still null between installing the handler and the constructor's body; a
        // message sent then is dropped.
        if (active())
            active()->m_entries.append({type, QString::fromUtf8(context.category), text});
    }

    QtMessageHandler m_previous;
    QList<Entry> m_entries;
};
