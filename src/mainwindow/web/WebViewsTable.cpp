// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/web/WebViewsTable.h"

#include "geodata/ui/MapWebView.h"
#include "mainwindow/web/MetadataWebView.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {

// Once, before the first view: the engine needs a shared OpenGL context,
// made now rather than with the application; and Qt Quick draws the pages
// with its software renderer, so a view put into a window already shown
// paints like any other widget instead of making the whole window over
// again for OpenGL.
void PrepareEngine()
{
    static const bool prepared = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (!QOpenGLContext::globalShareContext())
            QtWebEngineQuick::initialize();
        return true;
    }();
    (void)prepared;
}

QWidget *CreateMapBrowser(QWidget *parent, TMapHost *&host)
{
    PrepareEngine();
    auto *view = new TMapWebView(parent);
    host = view;
    return view;
}

QWidget *CreateDumpView(QWidget *parent)
{
    PrepareEngine();
    return new TMetadataWebView(parent);
}

void ShowDumpPage(QWidget *view, const QString &fileName)
{
    if (auto *dump = qobject_cast<TMetadataWebView *>(view))
        dump->ShowPage(fileName);
}

} // namespace

const TWebViews &LinkedWebViews()
{
    static const TWebViews views{&CreateMapBrowser, &CreateDumpView, &ShowDumpPage};
    return views;
}

const TWebViews *LodestampWebViews()
{
    return &LinkedWebViews();
}
