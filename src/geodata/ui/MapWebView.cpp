// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ui/MapWebView.h"

#include "foundation/VuskLogger.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>
#include <memory>

namespace {

// A script that never answers (a page stuck in a loop) must not hold the
// program: after this long its statements count as failed.
constexpr int ScriptAnswerLimitMs = 30000;
// Now and then the engine leaves a script asked for soon after a load
// unanswered; reads change nothing and are asked again after this long.
constexpr int ReadAnswerLimitMs = 2000;
constexpr int ReadAttempts = 10;

class MapPage : public QWebEnginePage {
public:
    MapPage(QWebEngineProfile *profile, QObject *parent, QStringList &errors)
        : QWebEnginePage(profile, parent), FErrors(errors)
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        const QString text = QStringLiteral("Map page %1:%2: %3").arg(source).arg(line).arg(message);
        LogWriteLine(lcError, text);
        if (level == ErrorMessageLevel)
            FErrors << text;
    }

private:
    QStringList &FErrors;
};

QString JsonList(const QStringList &texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

} // namespace

TMapWebView::TMapWebView(QWidget *parent)
    // An off-the-record profile of its own: the map's cookies, cache and
    // settings stay apart from any other browser view of the program.
    : QWebEngineView(parent), FProfile(new QWebEngineProfile(this))
{
    FProfile->setHttpUserAgent(QStringLiteral("Lodestamp"));
    auto *page = new MapPage(FProfile, this, FConsoleErrors);
    setPage(page);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    connect(page, &QWebEnginePage::loadStarted, this, [this] { FConsoleErrors.clear(); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        ReportWhenAnswering(url().toString(), ++FLoadGeneration, 0);
    });
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *authenticator, const QString &) {
                authenticator->setPassword(QString::fromUtf8(FProxyPassword));
            });
    // The engine's own widgets filter keys too; a filter on the application
    // sees every key before any of them.
    QCoreApplication::instance()->installEventFilter(this);
}

TMapWebView::~TMapWebView()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // The page uses the profile: it goes first.
    delete page();
}

// The engine may leave the first scripts asked for right after a load
// unanswered: the document counts as complete once it answers one, asked
// again every 100 ms.
void TMapWebView::ReportWhenAnswering(const QString &url, int generation, int attempt)
{
    // A document that answers nothing for a minute is left alone: the bridge
    // never sees it complete, so nothing is drawn into it.
    if (generation != FLoadGeneration || attempt >= 600)
        return;
    QPointer<TMapWebView> self(this);
    page()->runJavaScript(QStringLiteral("document.readyState"), [self, url, generation](const QVariant &state) {
        if (!self || generation != self->FLoadGeneration || !state.isValid())
            return;
        ++self->FLoadGeneration; // later probes of this load answer nothing
        // Not from inside the engine's callback: the bridge waits for scripts
        // there, which the engine would not answer before the callback returns.
        QTimer::singleShot(0, self, [self, url] {
            if (self && self->OnDocumentComplete)
                self->OnDocumentComplete(url);
        });
    });
    QTimer::singleShot(100, this, [this, url, generation, attempt] { ReportWhenAnswering(url, generation, attempt + 1); });
}

bool TMapWebView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QWebEngineView::eventFilter(watched, event);
    // Keys reach the engine's own objects too, some built without type
    // information: nothing is asked of the watched object, it is only looked
    // for among the view's widgets.
    const QList<QWidget *> inside = findChildren<QWidget *>();
    const auto found = std::find_if(inside.begin(), inside.end(), [watched](QWidget *w) { return w == watched; });
    if (found == inside.end())
        return QWebEngineView::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Modifier keys alone are no shortcut: the page sees them.
    const int pressed = keyEvent->key();
    if (pressed == Qt::Key_Control || pressed == Qt::Key_Shift || pressed == Qt::Key_Alt || pressed == Qt::Key_Meta)
        return QWebEngineView::eventFilter(watched, event);
    if (type == QEvent::KeyRelease) {
        // The release of a key the page never saw pressed stays away from it too.
        if (IsMapWindowKey(pressed, keyEvent->modifiers())) {
            event->accept();
            return true;
        }
        return QWebEngineView::eventFilter(watched, event);
    }
    if (type == QEvent::ShortcutOverride) {
        // Claimed here, so the window's own shortcuts do not fire as well:
        // the key press that follows goes to the bridge's handler.
        if (IsMapWindowKey(keyEvent->key(), keyEvent->modifiers())) {
            event->accept();
            return true;
        }
        return QWebEngineView::eventFilter(watched, event);
    }
    int key = keyEvent->key();
    if (OnKey && OnKey(key, keyEvent->modifiers())) {
        event->accept();
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void TMapWebView::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    if (OnResize)
        OnResize();
}

void TMapWebView::Navigate(const QString &target)
{
    load(QUrl(target));
}

QVariant TMapWebView::Evaluate(const QString &script, int limitMs)
{
    // The answer may come after the wait gave up: it then lands in its own
    // state, never in a later wait's.
    struct Wait {
        QVariant Result;
        bool Answered = false;
        QEventLoop *Loop = nullptr;
    };
    const auto wait = std::make_shared<Wait>();
    page()->runJavaScript(script, [wait](const QVariant &value) {
        wait->Result = value;
        wait->Answered = true;
        if (wait->Loop)
            wait->Loop->quit();
    });
    if (!wait->Answered) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        wait->Loop = &loop;
        // What the user does meanwhile waits in the window system's queue and
        // comes, in order, once the answer is in: a key typed into another
        // control while the map is asked is neither lost nor handled in the
        // middle of the map's work.
        // A loop that cannot start (the program is quitting) processes
        // nothing, so neither the answer nor the limit would ever come.
        while (!wait->Answered && limit.isActive())
            if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0)
                break;
        wait->Loop = nullptr;
    }
    return wait->Answered ? wait->Result : QVariant();
}

QVariant TMapWebView::EvaluateRead(const QString &script)
{
    QVariant answer;
    for (int attempt = 0; attempt < ReadAttempts && !answer.isValid(); ++attempt)
        answer = Evaluate(script, ReadAnswerLimitMs);
    return answer;
}

QStringList TMapWebView::RunScripts(const QStringList &statements)
{
    // Each statement runs through an indirect eval of its own text (a string
    // literal), so one that does not even parse fails alone.
    const QString script = QStringLiteral(
                               "(function(list){var r=[];for(var i=0;i<list.length;++i){"
                               "try{(0,eval)(list[i]);r.push(null);}"
                               "catch(e){r.push(String(e&&e.message!==undefined?e.message:e)||'Error');}}"
                               "return r;})(%1)")
                               .arg(JsonList(statements));
    const QVariantList answers = Evaluate(script, ScriptAnswerLimitMs).toList();
    QStringList errors;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (answers.size() != statements.size())
            errors << QStringLiteral("The map page did not answer");
        else if (answers[i].isNull() || !answers[i].isValid())
            errors << QString();
        else
            errors << answers[i].toString();
    }
    return errors;
}

QStringList TMapWebView::ReadElements(const QStringList &ids)
{
    const QString script = QStringLiteral(
                               "(function(ids){return ids.map(function(id){var e=document.getElementById(id);"
                               "return e?String(e.innerHTML):null;});})(%1)")
                               .arg(JsonList(ids));
    const QVariant rawAnswer = EvaluateRead(script);
    const QVariantList answers = rawAnswer.toList();
    QStringList values;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QVariant value = i < answers.size() ? answers[i] : QVariant();
        QString text;
        if (value.isValid() && !value.isNull()) {
            text = value.toString();
            if (text.isNull())
                text = QStringLiteral(""); // present but empty is not missing
        }
        values << text;
    }
    return values;
}

void TMapWebView::ClearElement(const QString &id)
{
    EvaluateRead(QStringLiteral("(function(e){if(e)e.innerHTML='';return true;})(document.getElementById(%1))")
                     .arg(JsString(id)));
}

void TMapWebView::SetProxy(const QString &host, int port, const QByteArray &password)
{
    FProxyPassword = password;
    if (host.trimmed().isEmpty()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // Port 0: the host alone, on the HTTP port.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port > 0 ? port : 80)));
}
