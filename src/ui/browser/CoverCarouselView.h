#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class FolderListings;
class LocalizationManager;

// The cover of one ROM, at most 360 x 470: the first cover the search finds, or a placeholder.
// The search and the decoding run off the GUI thread; the newest ROM wins.
class CoverCarouselView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize maximumCover{360, 470};

    CoverCarouselView(LocalizationManager& localization, std::shared_ptr<FolderListings> listings,
                      QWidget* parent = nullptr);
    ~CoverCarouselView() override;

    // Searches again for this ROM and system text.
    void showCover(const QString& romPath, const QString& system);

    bool isSearching() const { return m_watcher.isRunning(); }
    // The cover on show; none while the placeholder shows.
    const std::optional<QString>& coverPath() const { return m_coverPath; }

    QSize sizeHint() const override;
    // The type of the placeholder's caption.
    QFont captionFont() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Found {
        quint64 request = 0;
        std::optional<QString> path;
        QImage image;
    };
    void finished();

    LocalizationManager& m_localization;
    std::shared_ptr<FolderListings> m_listings;
    quint64 m_request = 0;
    std::optional<QString> m_coverPath;
    QImage m_image;
    bool m_pendingAgain = false;
    QString m_romPath;
    QString m_system;
    QFutureWatcher<Found> m_watcher;
};
