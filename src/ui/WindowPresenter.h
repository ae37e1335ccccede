#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

// Turns a window's sheet state into window-modal dialogs: one at a time, first in first out.
// Owners register each sheet by id with a factory and a reset that clears the state that
// asked for it; the reset runs when the dialog closes, however it closes.
class WindowPresenter : public QObject {
    Q_OBJECT
  public:
    // Builds the sheet's dialog over the window; `item` is the item of an item sheet, else invalid.
    using Factory = std::function<QDialog*(QWidget* window, const QVariant& item)>;
    using Reset = std::function<void()>;
    // A row of a window's sheet table.
    struct Row {
        QString id;
        Factory make;
        Reset reset;
    };

    explicit WindowPresenter(QWidget* window);
    ~WindowPresenter() override;

    void registerSheet(const QString& id, Factory make, Reset reset);
    void registerSheets(const QList<Row>& rows);
    bool isRegistered(const QString& id) const { return m_sheets.contains(id); }

    // Shows the sheet now, or once the sheets asked for before it have closed. A sheet that is
    // already showing or waiting is not added again; an item sheet given another item shows the
    // new item instead (replacing the open dialog's content without a reset).
    void present(const QString& id, const QVariant& item = {});
    // Closes the sheet (its reset runs) or takes it out of the queue.
    void dismiss(const QString& id);

    std::optional<QString> current() const { return m_current; }
    QDialog* currentDialog() const { return m_dialog; }
    QStringList queued() const;

  signals:
    void presented(const QString& id);
    void closed(const QString& id);

  private:
    struct Sheet {
        Factory make;
        Reset reset;
    };
    struct Request {
        QString id;
        QVariant item;
    };

    void showNext();
    void open(const Request& request);
    void finished(QDialog* dialog);
    void discard(QDialog* dialog);

    QPointer<QWidget> m_window;
    QHash<QString, Sheet> m_sheets;
    QList<Request> m_queue;
    std::optional<QString> m_current;
    QVariant m_currentItem;
    QPointer<QDialog> m_dialog;
};
