// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/web/MetadataWebView.h"

#include <QWebEngineSettings>

// Holds a web view to one local page: ShowPage records the file's address in Allowed, and the page
// object then refuses and counts every navigation elsewhere, every one in a subframe and every
// request for a new window.
bool TDumpPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    (void)type;
    // Fragment jumps inside the page stay allowed; anything else is refused.
    if (!isMainFrame || url.adjusted(QUrl::RemoveFragment) != Allowed) {
        ++Refused;
        return false;
    }
    return true;
}

QWebEnginePage *TDumpPage::createWindow(WebWindowType type)
{
    (void)type;
    ++Refused;
    return nullptr;
}

TMetadataWebView::TMetadataWebView(QWidget *parent) : QWebEngineView(parent), FPage(new TDumpPage(this))
{
    setObjectName(QStringLiteral("webImageData"));
    QWebEngineSettings *settings = FPage->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    setPage(FPage);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TMetadataWebView::ShowPage(const QString &fileName)
{
    // Set before the load, since navigation requests are compared with it; a # in the file name is
    // encoded by fromLocalFile, so it starts no fragment.
    FPage->Allowed = QUrl::fromLocalFile(fileName);
    FPage->load(FPage->Allowed);
}
