/*
 * Shows a title above a stack of three pages and keeps both in step with a state object that the
 * view owns. The state's faceChanged signal picks the page, its playerChanged signal swaps the
 * player's widget in or out of the playing page, and clicks on the button go back to the state.
 * Title and stack are placed by hand, so the size hints and placeFaces share one size rule.
 * Colours and texts are copied into the children, so a palette or language change has to set them
 * again.
 */
#include "ui/detail/VideoPreviewView.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/Spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// 285 * 4 / 3 is exactly 380, so both limits describe the same 4:3 box; if one is changed alone,
// the tighter one decides.
constexpr int maxFaceWidth = 380;
constexpr int maxFaceHeight = 285;
constexpr int spacing = 8;

// These values are stack indices. The constructor inserts the pages in this order, since
// insertWidget appends when an index is past the end.
enum FacePage { loadingPage, playingPage, noVideoPage };

} // namespace

VideoPreviewView::VideoPreviewView(GameInfoPanelState& panel, LocalizationManager& localization,
                                   VideoPreviewState::Seams seams, QWidget* parent)
    : QWidget(parent), m_state(new VideoPreviewState(panel, localization, std::move(seams), this))
{
    setObjectName(QStringLiteral("videoPreview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("videoTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont headline = m_title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);

    m_faces = new QStackedWidget(this);
    m_faces->setObjectName(QStringLiteral("videoFaces"));
    m_faces->insertWidget(loadingPage, makeLoadingFace());
    m_faces->insertWidget(playingPage, makePlayingFace());
    m_faces->insertWidget(noVideoPage, makeNoVideoFace());

    connect(m_state, &VideoPreviewState::faceChanged, this, &VideoPreviewView::showFace);
    connect(m_state, &VideoPreviewState::playerChanged, this, &VideoPreviewView::showPlayer);
    connect(&localization, &LocalizationManager::currentLanguageChanged, this,
            &VideoPreviewView::retranslate);
    // Signals sent before the connections were made did not arrive here, so texts, colours, player
    // and page are read from the state once.
    retranslate();
    restyle();
    showPlayer(m_state->player());
    showFace();
}

QWidget* VideoPreviewView::makeLoadingFace()
{
    auto* face = new QWidget;
    face->setObjectName(QStringLiteral("videoLoadingFace"));
    auto* column = new QVBoxLayout(face);
    column->setSpacing(spacing);
    column->addStretch(1);
    column->addWidget(new Spinner(1.2), 0, Qt::AlignCenter);
    m_loadingText = new QLabel;
    m_loadingText->setObjectName(QStringLiteral("videoLoadingText"));
    m_loadingText->setTextFormat(Qt::PlainText);
    m_loadingText->setAlignment(Qt::AlignCenter);
    m_loadingText->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_loadingText->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_loadingText->setFont(caption);
    column->addWidget(m_loadingText);
    column->addStretch(1);
    return face;
}

QWidget* VideoPreviewView::makePlayingFace()
{
    auto* face = new QWidget;
    face->setObjectName(QStringLiteral("videoPlayingFace"));
    m_screen = new QVBoxLayout(face);
    m_screen->setContentsMargins(0, 0, 0, 0);
    m_screen->setSpacing(4);
    auto* controls = new QHBoxLayout;
    controls->addStretch(1);
    m_playPause = new QToolButton;
    m_playPause->setObjectName(QStringLiteral("videoPlayPause"));
    m_playPause->setAutoRaise(true);
    m_playPause->setIconSize(QSize(16, 16));
    connect(m_playPause, &QToolButton::clicked, m_state, &VideoPreviewState::togglePlayback);
    controls->addWidget(m_playPause);
    controls->addStretch(1);
    m_screen->addLayout(controls);
    return face;
}

QList<QWidget*> VideoPreviewView::tabStops() const
{
    return {m_playPause};
}

QWidget* VideoPreviewView::makeNoVideoFace()
{
    m_noVideo = new QLabel;
    m_noVideo->setObjectName(QStringLiteral("videoNoVideoFace"));
    m_noVideo->setTextFormat(Qt::PlainText);
    m_noVideo->setAlignment(Qt::AlignCenter);
    m_noVideo->setWordWrap(true);
    return m_noVideo;
}

QSize VideoPreviewView::faceSize(int width) const
{
    // The largest 4:3 box within the width and 380 by 285.
    const int boxWidth = std::min({width, maxFaceWidth, maxFaceHeight * 4 / 3});
    // A width of 200 gives 200 by 150, and 500 is capped to 380 by 285. Integer division rounds
    // the height down, so 161 gives 120.
    return {boxWidth, boxWidth * 3 / 4};
}

int VideoPreviewView::heightForWidth(int width) const
{
    return m_title->sizeHint().height() + spacing + faceSize(width).height();
}

QSize VideoPreviewView::sizeHint() const
{
    return {maxFaceWidth, heightForWidth(maxFaceWidth)};
}

QSize VideoPreviewView::minimumSizeHint() const
{
    return {160, heightForWidth(160)};
}

void VideoPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFaces();
}

void VideoPreviewView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void VideoPreviewView::placeFaces()
{
    const int titleHeight = m_title->sizeHint().height();
    m_title->setGeometry(0, 0, width(), titleHeight);
    const QSize box = faceSize(width());
    // The box is never wider than the view, so the offset does not go negative: a width of 500
    // leaves (500 - 380) / 2 = 60 on each side.
    m_faces->setGeometry((width() - box.width()) / 2, titleHeight + spacing, box.width(), box.height());
}

void VideoPreviewView::showFace()
{
    switch (m_state->face()) {
    case VideoPreviewState::Face::loading:
        m_faces->setCurrentIndex(loadingPage);
        break;
    case VideoPreviewState::Face::playing:
        m_faces->setCurrentIndex(playingPage);
        break;
    // The hidden face has no page of its own and shares this one.
    case VideoPreviewState::Face::noVideo:
    case VideoPreviewState::Face::hidden:
        m_faces->setCurrentIndex(noVideoPage);
        break;
    }
}

void VideoPreviewView::showPlayer(PreviewPlayer* player)
{
    if (m_shownView) {
        // removeWidget only takes the widget out of the layout; it stays a child of the page, so
        // it must be hidden as well.
        m_screen->removeWidget(m_shownView);
        m_shownView->hide();
        m_shownView = nullptr;
    }
    if (!player)
        return;
    connect(player, &PreviewPlayer::playingChanged, this, &VideoPreviewView::showPlaying);
    // playingChanged reports later changes, so the icon is first set from the current value.
    showPlaying(player->isPlaying());
    if (QWidget* view = player->view()) {
        m_shownView = view;
        // Index 0 places the picture above the button row, and stretch 1 gives it the spare
        // height.
        m_screen->insertWidget(0, view, 1);
        view->show();
    }
}

void VideoPreviewView::showPlaying(bool playing)
{
    // The icon shows what a click will do: pause while playing, play otherwise.
    m_playPause->setIcon(Icons::symbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                       palette().color(QPalette::PlaceholderText)));
}

void VideoPreviewView::retranslate()
{
    m_title->setText(m_state->text(QStringLiteral("video")));
    m_loadingText->setText(m_state->text(QStringLiteral("loading_video")));
    m_noVideo->setText(m_state->text(QStringLiteral("no_video_available")));
    // New text can change the title's height hint, which moves the faces and changes the height
    // this widget asks for.
    placeFaces();
    updateGeometry();
}

void VideoPreviewView::restyle()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_noVideo->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, 0.15); border-radius: 8px; color: %4; }")
            .arg(secondary.red())
            .arg(secondary.green())
            .arg(secondary.blue())
            .arg(secondary.name()));
    // Redraws the icon in the new colour; without a player it shows play.
    showPlaying(m_state->player() && m_state->player()->isPlaying());
}
