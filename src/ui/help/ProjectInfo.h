#pragma once

#include <QString>
#include <QUrl>

// What a release says about itself beyond its version: the build number and the addresses
// where users find help. Each is set when the program is built and may be empty.
struct ProjectInfo {
    QString buildNumber;
    QString supportUrl;
    QString supportEmail;
    QString communityUrl;

    // The values this build was made with.
    static ProjectInfo built();
    // The build's values, with the site of the configured update feed as the web site when the
    // build names none: the feed is published on the project's web site.
    static ProjectInfo current();
    ProjectInfo withFeedSite(const QString& feedBaseUrl) const;

    // The web site, when it is an https address; else an empty URL.
    QUrl website() const { return httpsLink(supportUrl); }
    QUrl community() const { return httpsLink(communityUrl); }
    // A "mailto:" link to the support address, when it is a plain address; else an empty URL.
    QUrl emailLink() const { return mailtoLink(supportEmail); }
    // The web site's host name, the title of its link.
    QString websiteDomain() const { return website().host(); }
    // Whether any address becomes a link: the support note leads to nothing otherwise.
    bool hasSupportLink() const
    {
        return !website().isEmpty() || !emailLink().isEmpty() || !community().isEmpty();
    }

    static QUrl httpsLink(const QString& text);
    static QUrl mailtoLink(const QString& address);
};
