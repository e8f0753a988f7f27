// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view of ExifTool's hex dump page. The page is made from the bytes of
// the user's file, so it may reach nothing remote and may not be left: every
// navigation but the load of the page itself is refused.

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

class TDumpPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl Allowed;
    int Refused = 0;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
};

class TMetadataWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit TMetadataWebView(QWidget *parent = nullptr);
    // Shows the page file; no other address is ever opened.
    void ShowPage(const QString &fileName);
    [[nodiscard]] TDumpPage *DumpPage() const { return FPage; }

private:
    TDumpPage *FPage;
};
