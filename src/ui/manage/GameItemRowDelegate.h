#pragma once

#include "ui/manage/GameItemRowState.h"

#include <QFont>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUuid>

class LocalizationManager;

// Draws the game management list's rows in display mode (title with the pencil, system badge and
// core, Delete) and gives a row being edited its `GameItemRow` as a persistent editor, sized to
// it; the other rows stay drawings, however long the list.
class GameItemRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Around each row's card.
    static constexpr int insetVertical = 8;
    static constexpr int insetHorizontal = 16;

    GameItemRowDelegate(GameItemRowState::Environment environment, const LocalizationManager& localization,
                        QObject* parent = nullptr);

    // Where a row in display mode shows its parts.
    struct Layout {
        QRect card;
        QRect title;
        QRect pencil;
        QRect badge;
        QRect core;
        QRect remove;
    };
    Layout layout(const QRect& row, const QFont& font, const QModelIndex& index) const;

    // Rows in edit mode are taller; the view opens and closes their editors.
    void setEditing(const QUuid& id, bool editing);
    bool isEditing(const QUuid& id) const { return m_editing.contains(id); }
    const QSet<QUuid>& editing() const { return m_editing; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // The fields keep what is typed while the game changes elsewhere.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  signals:
    void editRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);
    // From a row's editor: saved or cancelled.
    void editingEnded(const QUuid& id);

  private:
    int displayHeight(const QFont& font) const;

    GameItemRowState::Environment m_env;
    const LocalizationManager& m_localization;
    QSet<QUuid> m_editing;
    mutable int m_editHeight = 0;
    // The height of a row in display mode, for the font it was measured with.
    mutable QFont m_displayFont;
    mutable int m_displayHeight = -1;
};
