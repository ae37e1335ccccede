#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class AppEventBus;

// Ends its observation when destroyed (or when reset() is called).
class ObservationToken {
  public:
    ObservationToken() = default;
    ObservationToken(ObservationToken&&) noexcept = default;
    ObservationToken& operator=(ObservationToken&& other) noexcept;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;
    ~ObservationToken();

    void reset();
    bool isActive() const { return m_id != 0; }

  private:
    friend class AppEventBus;
    ObservationToken(QString name, quint64 id) : m_name(std::move(name)), m_id(id) {}
    QString m_name;
    quint64 m_id = 0;
};

// The in-process event bus. Observers run on the GUI thread, one event at a time,
// in posting order. A post from another thread is queued to the GUI thread.
class AppEventBus : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const QVariantMap& payload)>;

    static AppEventBus& shared();

    // Delivers at once when called on the GUI thread, else queues to it.
    static void post(const QString& name, const QVariantMap& payload = {});
    // Always queued: observers run after the caller's current work returns.
    static void postQueued(const QString& name, const QVariantMap& payload = {});
    [[nodiscard]] static ObservationToken observe(const QString& name, Handler handler);

  private:
    explicit AppEventBus(QObject* parent = nullptr);
    friend class ObservationToken;

    void deliver(const QString& name, const QVariantMap& payload);
    void remove(const QString& name, quint64 id);

    struct Entry {
        quint64 id;
        std::shared_ptr<Handler> handler;
    };
    std::mutex m_mutex;
    QHash<QString, QList<Entry>> m_observers;
    quint64 m_nextId = 1;
};
