// What the update checker tells the feed about the application and the machine, which of the two
// feeds it asks, and how it reads the feed's answer. UI-free; any thread (the facts read the
// system and the defaults).
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/// The application's and the machine's facts as the feed hears of them.
struct ZimUpdateFeedFacts {
    QString identifier; ///< the application's identifier
    QString shortVersion; ///< the version users see ("2.5", "2.5b1")
    QString buildVersion; ///< the build
    QString osVersion; ///< the system's version ("12" from os-release)
    QStringList preferredLanguages; ///< the user's languages, most preferred first
    QLocale locale = QLocale::c();
    QString model; ///< the machine's product name, else its architecture
    QString cid; ///< the client identifier; empty leaves it out of the parameters

    /// The facts of this process and machine (the defaults' "cid" included).
    static ZimUpdateFeedFacts current();
};

/// "<identifier>@<short version>+<build>".
QString zimUpdateUserAgent(const ZimUpdateFeedFacts& facts);

/// The feed parameters in the order the feed expects: rn, os, lang, locale, regio, model,
/// version, build, and cid when there is one.
QList<QPair<QString, QString>> zimUpdateFeedParameters(const ZimUpdateFeedFacts& facts);

/// Beta mode: the short version holds a "b", or the "Beta" default is on.
bool zimUpdateBetaMode(const QString& shortVersion);

/// The release and beta feeds below the update site (the setting "UpdateFeedURL"); empty URLs
/// when the site is empty or not an http(s) URL.
QUrl zimUpdateReleaseFeed(const QString& site);
QUrl zimUpdateBetaFeed(const QString& site);

/// One answer of the feed: JSON {"version", "build", "url"}.
struct ZimUpdateFeedAnswer {
    QString version;
    QString build;
    QUrl url; ///< the page that tells how to get the new version (http or https only)
};

/// None when the bytes are not such an object, a member is missing or the URL is no web page.
std::optional<ZimUpdateFeedAnswer> zimParseUpdateFeedAnswer(const QByteArray& bytes);

/// Whether the answer names a newer build than `facts`: its version is higher, or the version is
/// equal and the build higher (both compared as dotted numbers).
bool zimIsNewerUpdate(const ZimUpdateFeedAnswer& answer, const ZimUpdateFeedFacts& facts);
