// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The requests to the product's web site, apart from the settings: the
// version check and the language-pack list take what they need from the
// settings when they are made (on the UI thread) and may then run on any
// thread, so that a site that does not answer never holds the window. The
// proxy test they may make is handed back to the settings afterwards.

#include "platform/DateTime.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class THttpClient;
class TLanguage;
class TSettings;

// A language pack the site offers newer than the installed one, or not
// installed at all.
struct TOfferedLanguage {
    bool IsNew = false;
    QByteArray Version;
    QString Name;
    QByteArray Code;
    TDateTime Date = 0;
    QImage Flag;
};

// The offered packs as languages of the list dialog (UI thread: their names
// come from the current language's texts).
void AppendOfferedLanguages(const std::vector<TOfferedLanguage> &offered, std::vector<std::unique_ptr<TLanguage>> &list);

// The answer of the version check.
struct TVersionAnswer {
    bool Newer = false;
    TDateTime ReleaseDate = 0; // 0 when the site's text is no date
    QString Version;
};

class TWebSiteCheck {
public:
    // Copies the site, the time-out, the edition, the proxy to use (with the
    // test it still needs) and the installed language packs. UI thread.
    explicit TWebSiteCheck(const TSettings &settings);
    TWebSiteCheck(const TWebSiteCheck &) = delete;
    TWebSiteCheck &operator=(const TWebSiteCheck &) = delete;

    // Any thread, one call at a time. False on any error.
    bool CheckForNewVersion(bool beta, TVersionAnswer &answer);
    bool GetUpdatedLanguages(std::vector<TOfferedLanguage> &list);
    // Any thread, one call at a time: a request of another site on a client
    // set up as the check's own (the proxy), with the read time-out given;
    // Cancel stops it as it stops the check's own.
    void Request(int timeout, const std::function<void(THttpClient &client)> &request);
    // Any thread: the request under way, and any later one, fails at once.
    void Cancel();

    // UI thread, after the requests: the proxy test's result (when one was
    // made) into the settings, so that the next request does not test again.
    void StoreProxyTest(TSettings &settings) const;

private:
    // A client with the proxy (tested first when needed) and the time-out;
    // it is the one Cancel stops.
    std::unique_ptr<THttpClient> NewClient();
    void Release(std::unique_ptr<THttpClient> &client);

    QByteArray FSite; // with a trailing "/"
    int FTimeout = 0;
    int FEdition = 0;
    QString FProxyServer;
    int FProxyPort = 0;
    QString FProxyPassword;
    bool FProxyToTest = false;
    bool FProxyTested = false;
    bool FProxyPassed = false;
    std::vector<std::pair<QByteArray, QByteArray>> FInstalled; // code, version

    std::mutex FLock;
    THttpClient *FClient = nullptr;
    bool FCancelled = false;
};
