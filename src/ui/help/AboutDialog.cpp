/*
 * Builds the whole About window once, in the constructor, as a single scrollable column of labels
 * and links. The helpers receive the column and append their section to it, so the order of the
 * calls is the order on screen, with dividers placed between sections by the constructor. text()
 * and stack() give the sections their common look. After construction the only thing left to
 * happen is a click on a link, which hands its address to the UrlOpener.
 */
#include "ui/help/AboutDialog.h"

#include "services/UrlOpener.h"
#include "ui/Icons.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct ReleaseNotes {
    QString version;
    QStringList changes;
};

// Newest first.
const QList<ReleaseNotes>& releaseHistory()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. addReleases() shows the entries in this order, so a new release goes in front.
    static const QList<ReleaseNotes> history{
        {QStringLiteral("3.4"),
         {QStringLiteral(
              "Nuovi sistemi: PSP (PPSSPP), Nintendo 3DS (Azahar, con correzione automatica dei "
              "dump decrittati la cui intestazione li dichiara ancora cifrati) e GameCube (Dolphin)."),
          QStringLiteral("Amiga: riconosciuti i floppy .adf, nuovo overlay per Amiga CD32."),
          QStringLiteral(
              "Giochi a 60 Hz: l'app porta lo schermo a 60 Hz con vsync per la durata della sessione "
              "di gioco e ripristina la frequenza alla chiusura."),
          QStringLiteral("Tema scuro: wheel e loghi dei sistemi leggibili anche in modalità scura."),
          QStringLiteral(
              "Guida ai controller: 8BitDo M30 (Mega Drive, Saturn) e SF30 Pro (SNES), con mappature "
              "RetroArch predefinite incluse."),
          QStringLiteral(
              "RetroArch e core: installazione e aggiornamento in più passaggi (scaricamento, "
              "verifica, sostituzione) con ripristino automatico se qualcosa va storto; l'app chiude "
              "solo il RetroArch che ha avviato, non tutti quelli aperti sul computer; aspetto e "
              "opzioni di ogni core vengono riapplicati a ogni avvio."),
          QStringLiteral("3DO: il BIOS ora raggiunge davvero RetroArch."),
          QStringLiteral(
              "Libreria più sicura: cronologia dei backup di Library.json con ripristino automatico da "
              "un file danneggiato, nessuna pulizia dopo una scansione fallita o parziale; note, voti "
              "e modifiche dell'utente restano a ogni nuova scansione, anche se qualcosa cambia "
              "mentre la scansione è in corso."),
          QStringLiteral(
              "Cartella condivisa: preferiti e statistiche non vengono mai azzerati da un archivio "
              "illeggibile e le modifiche in sospeso sopravvivono al riavvio dell'app."),
          QStringLiteral(
              "Media: i file scaricati vengono validati dal contenuto prima di essere installati e "
              "l'installazione è transazionale (solo https)."),
          QStringLiteral(
              "Diagnostica overlay più chiara; rimossi i controlli che promettevano funzioni non "
              "collegate; testi di privacy e della cartella condivisa allineati a ciò che l'app fa "
              "davvero."),
          QStringLiteral("Traduzioni in francese, spagnolo e tedesco complete."),
          QStringLiteral("Distribuzione: Zorvane si compila dai sorgenti su Debian 12 con CMake e Qt 6, e "
                         "scripts/run.sh installa i pacchetti Debian mancanti, compila e avvia l'app.")}},
        {QStringLiteral("3.3"),
         {QStringLiteral(
              "Impostazioni → RetroArch: nuovo pulsante \u201cAggiorna all'ultima\u201d che scarica e "
              "installa l'ultima versione ufficiale di RetroArch senza toccare core, BIOS e "
              "salvataggi."),
          QStringLiteral(
              "Overlay dei giochi verticali (1941, Raiden e simili): l'app non sovrascrive più a ogni "
              "avvio l'aspetto e il viewport regolati in RetroArch, così la cornice torna allineata "
              "al gioco."),
          QStringLiteral(
              "La scelta del core per i giochi Arcade (FBNeo / MAME) ora resta salvata: non torna più "
              "a FBNeo dopo una scansione della libreria."),
          QStringLiteral("Megadrive: riconosciuti anche i file ROM .smd (prima venivano ignorati)."),
          QStringLiteral(
              "Megadrive: aspetto dell'immagine fissato a un 4:3 pulito (Genesis Plus GX), senza più "
              "larghezze incoerenti tra i giochi."),
          QStringLiteral(
              "OpenBOR: wheel/logo di sistema corretto nella barra laterale e loghi aggiunti ai giochi "
              "OpenBOR.")}},
    };
    return history;
}

// Text roles rather than sizes: text() turns them into a weight, a scale of the label's own font
// and, for subheadline and secondaryFootnote, the muted placeholder colour.
enum class Style { headline, subheadline, subheadlineBold, footnote, secondaryFootnote };

// The label is created without a parent. The layout it is added to hands it to the widget that
// layout serves, which then owns it, so a caller must add the result to a layout.
QLabel* text(const QString& content, Style style, Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto* label = new QLabel(content);
    // Plain text is set explicitly because QLabel otherwise detects rich text by itself and would
    // render a string that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    QFont font = label->font();
    switch (style) {
    case Style::headline:
        font.setBold(true);
        break;
    case Style::subheadline:
        // Sizes scale from the label's default font, so they follow the application's font: 10
        // points become 9.2 here and 8.5 for the footnotes.
        font.setPointSizeF(font.pointSizeF() * 0.92);
        // A palette role instead of a fixed colour lets the text follow light and dark palettes.
        label->setForegroundRole(QPalette::PlaceholderText);
        break;
    case Style::subheadlineBold:
        font.setPointSizeF(font.pointSizeF() * 0.92);
        font.setBold(true);
        break;
    case Style::footnote:
        font.setPointSizeF(font.pointSizeF() * 0.85);
        break;
    case Style::secondaryFootnote:
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setForegroundRole(QPalette::PlaceholderText);
        break;
    }
    label->setFont(font);
    return label;
}

// Nests a new column in the parent, which takes ownership through addLayout(). The spacing applies
// between the items of the nested column only; the gap to its neighbours is the parent's spacing.
QVBoxLayout* stack(QVBoxLayout* parent, int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

void divider(QVBoxLayout* layout)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
}

// "Novità": each release, newest first, with its changes as bullets.
void addReleases(QVBoxLayout* column)
{
    QVBoxLayout* releases = stack(column, 8);
    releases->addWidget(text(QStringLiteral("Novità"), Style::headline));
    for (const ReleaseNotes& notes : releaseHistory()) {
        QVBoxLayout* block = stack(releases, 4);
        // The top margin adds to the spacing of 8 between blocks, so a release starts 12 pixels
        // below what precedes it, while its own lines sit 4 apart.
        block->setContentsMargins(0, 4, 0, 0);
        QLabel* title =
            text(QStringLiteral("Versione ") + notes.version, Style::subheadlineBold, Qt::AlignLeft);
        // The version keeps the names apart, for example "aboutRelease:3.4", as long as no version
        // is listed twice.
        title->setObjectName(QStringLiteral("aboutRelease:") + notes.version);
        block->addWidget(title);
        for (const QString& change : notes.changes) {
            // Bullet and text are separate labels so that wrapped lines align with the text and
            // not under the bullet. The bullet is pinned to the top with stretch 0; the text has
            // stretch 1 and takes the remaining width.
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(text(QStringLiteral("•"), Style::secondaryFootnote, Qt::AlignLeft | Qt::AlignTop),
                           0, Qt::AlignTop);
            row->addWidget(text(change, Style::secondaryFootnote, Qt::AlignLeft), 1);
            block->addLayout(row);
        }
    }
}

void addCredits(QVBoxLayout* column)
{
    QVBoxLayout* credits = stack(column, 4);
    credits->addWidget(text(QStringLiteral("Crediti"), Style::headline));
    credits->addWidget(text(QStringLiteral("Sviluppato dai contributori di Zorvane"), Style::subheadline));
    credits->addWidget(
        text(QStringLiteral("Appassionato di retrogaming e sviluppatore, dedicato a preservare le "
                            "esperienze di gioco classiche."),
             Style::secondaryFootnote));
}

void addProjectNote(QVBoxLayout* column)
{
    QVBoxLayout* project = stack(column, 6);
    project->addWidget(text(QStringLiteral("Informazioni sul Progetto"), Style::headline));
    project->addWidget(
        text(QStringLiteral("Zorvane è un progetto nato dalla passione per portare la magia "
                            "dell’esperienza arcade del Neo Geo sul tuo computer. Realizzato con "
                            "amore per gli appassionati di retrogaming."),
             Style::secondaryFootnote));
}

void addTrademarks(QVBoxLayout* column)
{
    QVBoxLayout* trademarks = stack(column, 4);
    trademarks->addWidget(text(QStringLiteral("Marchi Registrati"), Style::headline));
    trademarks->addWidget(
        text(QStringLiteral("Tutti i marchi, loghi e nomi di società citati appartengono ai "
                            "rispettivi proprietari e sono utilizzati solo a scopo "
                            "identificativo. Zorvane non è affiliato o approvato da nessuna di "
                            "queste società."),
             Style::secondaryFootnote));
}

} // namespace

// The opener is kept by reference and used at each link click, so it must outlive the dialog. info
// is only read while the column is built; addLink() copies the addresses it needs.
AboutDialog::AboutDialog(UrlOpener& opener, ProjectInfo info, QWidget* parent)
    : QDialog(parent), m_opener(opener)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("Zorvane"));
    setMinimumSize(580, 560);
    resize(600, 600);

    auto* content = new QWidget;
    // The column stops growing at 580 pixels. In a wider window the scroll area's AlignHCenter
    // below splits the surplus between both sides.
    content->setMaximumWidth(580);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    column->setContentsMargins(30, 30, 30, 30);
    addHeader(column, info);
    divider(column);
    addReleases(column);
    divider(column);
    addCredits(column);
    divider(column);
    addProjectNote(column);
    divider(column);
    // A note that leads to no address says nothing.
    if (info.hasSupportLink()) {
        addSupport(column, info);
        // The divider belongs inside the condition: placed outside, it would directly follow the
        // previous one when there is no support section.
        divider(column);
    }
    addTrademarks(column);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("aboutScroll"));
    scroll->setWidgetResizable(true);
    // A bar that is always shown keeps the viewport width, and so the line breaks, independent of
    // the content's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignHCenter);
    // Qt asks for the content's layout to be in place before setWidget(), which also makes the
    // scroll area the owner of content.
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void AboutDialog::addHeader(QVBoxLayout* column, const ProjectInfo& info)
{
    QVBoxLayout* header = stack(column, 8);
    auto* symbol = new QLabel;
    symbol->setAlignment(Qt::AlignHCenter);
    // The size is in logical pixels: at a device pixel ratio of 2, the 52 by 52 symbol is
    // requested at 104 by 104 device pixels and stays sharp.
    symbol->setPixmap(
        Icons::symbol(QStringLiteral("gamecontroller.fill"), palette().color(QPalette::Highlight))
            .pixmap(QSize(52, 52), devicePixelRatioF()));
    header->addWidget(symbol);
    QLabel* name = text(QStringLiteral("Zorvane"), Style::headline);
    // text() has already made this font bold. Starting from the label's font keeps that while
    // enlarging it: 10 points become 16.
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    name->setFont(nameFont);
    header->addWidget(name);
    QLabel* version =
        text(versionLine(QCoreApplication::applicationVersion(), info.buildNumber), Style::subheadline);
    version->setObjectName(QStringLiteral("aboutVersion"));
    header->addWidget(version);
}

void AboutDialog::addSupport(QVBoxLayout* column, const ProjectInfo& info)
{
    QVBoxLayout* support = stack(column, 6);
    support->addWidget(text(QStringLiteral("Supporto"), Style::headline));
    support->addWidget(
        text(QStringLiteral("Hai bisogno di aiuto? Hai domande? Contatta il nostro team di supporto:"),
             Style::secondaryFootnote));
    // Each address decides whether its own link appears, as addLink() skips empty ones; the
    // heading and the note above depend on hasSupportLink() alone.
    addLink(support, QStringLiteral("aboutWebsite"), info.websiteDomain(), info.website(), false);
    addLink(support, QStringLiteral("aboutEmail"), info.supportEmail.trimmed(), info.emailLink(), true);
    addLink(support, QStringLiteral("aboutCommunity"), QStringLiteral("Discord Community"), info.community(),
            true);
}

// The two parts fall back separately: version "3.4" with an empty build gives "Versione 3.4 (—)".
QString AboutDialog::versionLine(const QString& version, const QString& build)
{
    const QString unknown = QStringLiteral("—");
    return QStringLiteral("Versione ") + (version.isEmpty() ? unknown : version) + QStringLiteral(" (") +
           (build.isEmpty() ? unknown : build) + QStringLiteral(")");
}

void AboutDialog::addLink(QVBoxLayout* layout, const QString& name, const QString& title, const QUrl& url,
                          bool footnote)
{
    // An address this build was not given stays hidden rather than pointing anywhere.
    if (url.isEmpty() || title.isEmpty())
        return;
    auto* link = new QPushButton(title);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setForegroundRole(QPalette::Link);
    // A button draws its text in the button text colour: the link colour goes there.
    QPalette colours = link->palette();
    colours.setColor(QPalette::ButtonText, colours.color(QPalette::Link));
    link->setPalette(colours);
    if (footnote) {
        QFont font = link->font();
        // The same factor as the footnote styles in text(), so these links match the size of the
        // note above them.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        link->setFont(font);
    }
    link->setToolTip(url.toDisplayString());
    // The address is captured by value, because the url parameter is a reference that need not
    // outlast this call, while a click comes later.
    connect(link, &QPushButton::clicked, this, [this, url] { m_opener.open(url); });
    layout->addWidget(link, 0, Qt::AlignHCenter);
}
