// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The browser of the map pane: a QWebEngineView on a private profile that
// serves TGoogleMap as its TMapHost. JavaScript and remote tiles are allowed
// for this view alone; nothing is dropped onto it; its console messages go to
// the log; keys pass the bridge's filter before the page sees them.

#include "geodata/GoogleMap.h"

#include <QWebEngineView>

class QWebEngineProfile;

class TMapWebView : public QWebEngineView, public TMapHost {
    Q_OBJECT
public:
    explicit TMapWebView(QWidget *parent = nullptr);
    ~TMapWebView() override;

    void Navigate(const QString &target) override;
    QStringList RunScripts(const QStringList &statements) override;
    QStringList ReadElements(const QStringList &ids) override;
    void ClearElement(const QString &id) override;
    [[nodiscard]] QSize ViewSize() const override { return size(); }
    void SetProxy(const QString &host, int port, const QByteArray &password) override;

    // Console messages of the page at error level since the last load.
    [[nodiscard]] const QStringList &ConsoleErrors() const { return FConsoleErrors; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs one script and waits for its result in a local loop that takes no
    // user input; invalid when there was no answer within the limit.
    QVariant Evaluate(const QString &script, int limitMs);
    // The same for a script that changes nothing: asked again when unanswered.
    QVariant EvaluateRead(const QString &script);
    void ReportWhenAnswering(const QString &url, int generation, int attempt);

    QWebEngineProfile *FProfile;
    QByteArray FProxyPassword;
    QStringList FConsoleErrors;
    int FLoadGeneration = 0;
};
