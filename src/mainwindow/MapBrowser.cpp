// SPDX-License-Identifier: GPL-3.0-or-later
// The running program's map browser on the map pane's panel.

#include "mainwindow/MapPaneWiring.h"

#include "foundation/Strings.h"
#include "geodata/GoogleMap.h"
#include "mainwindow/MapPane.h"
#include "mainwindow/StartupRules.h"
#include "mainwindow/WebViews.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The bridge lives with its browser; it leaves the map pane before the
// browser goes (the window's panels go before its controllers).
class TMapBridgeHolder final : public QObject {
public:
    // The browser widget is the QObject parent, so it deletes the holder together with the bridge
    // inside it. Other code must not delete either.
    TMapBridgeHolder(QWidget &view, TMapHost &host, TMapPane &pane, const TMapStart &start, int mapType)
        : QObject(&view), Bridge(host, start.Latitude, start.Longitude, start.Zoom, mapType, GetUiText(756)),
          FPane(&pane)
    {
    }
    ~TMapBridgeHolder() override
    {
        // Detaches the pane only while it still uses this bridge, as a later SetMap may have given
        // it another. The Bridge member is destroyed after this body, so SetMap can still clear
        // its callbacks.
        if (FPane && FPane->Map() == &Bridge)
            FPane->SetMap(nullptr);
    }
    TGoogleMap Bridge;

private:
    // Turns null by itself when the pane goes first, which the destructor tests.
    QPointer<TMapPane> FPane;
};

} // namespace

QString MapPageAddress(const TSettings &settings)
{
    // Both lists run in type order, so entry 2 of each belongs to type 2. A type without a row in
    // the table would add no name and shift the later ones.
    QStringList tiles, names;
    for (const QString &url : settings.TileUrl)
        tiles << url;
    // The page's layer control names the types as the menu does.
    for (const char *type : MapTypeActions)
        for (const TActionDef &def : MainActionTable())
            if (qstrcmp(def.Name, type) == 0)
                names << ActionCaption(def);
    return MakeMapPageAddress(settings.GetMapPageUrl(), tiles, settings.LabelsTileUrl, {}, names);
}

// An empty answer means that the type can be used; MapTypeHint and ApplyMapTypeSources test for
// that.
QString MapTypeUnavailableReason(const TSettings &settings, int type)
{
    // Has to come first, as type is an index into TileUrl below.
    if (type < 0 || type >= MapTypeCount)
        return QStringLiteral("No such map type.");
    // An address made of blanks counts as empty.
    if (!settings.TileUrl[type].trimmed().isEmpty())
        return {};
    if (type == 5)
        return QStringLiteral("No tile server renders OSMarender maps any more. A tile address in [Map] TileUrl5 "
                              "of the settings makes this type available.");
    return QStringLiteral("No tile server for this map type: [Map] TileUrl%1 of the settings is empty.").arg(type);
}

QString MapTypeHint(const TSettings &settings, int type)
{
    const QString reason = MapTypeUnavailableReason(settings, type);
    // Past this point type is in range and its address is not blank, so it can index both arrays
    // below.
    if (!reason.isEmpty())
        return reason;
    static const char *const shows[MapTypeCount] = {
        "Street map",
        "Satellite and aerial imagery",
        "Satellite and aerial imagery with place names and borders",
        "Topographic map with contour lines and hill shading",
        "The standard map of OpenStreetMap",
        "OpenStreetMap data in the OSMarender style",
    };
    const QString host = QUrl(settings.TileUrl[type].trimmed()).host();
    const QString text = QString::fromLatin1(shows[type]);
    // An address without a host gives the bare description, not empty brackets.
    return host.isEmpty() ? text : QStringLiteral("%1 (tiles from %2)").arg(text, host);
}

void InstallMapBrowser(TfrmLodestampMain &window, const TMapStart &start)
{
    TMapPane *pane = window.MapPane;
    auto *panel = window.findChild<QWidget *>(QStringLiteral("pnlMap"));
    // Once the pane has a map, a second call changes nothing.
    if (!pane || !panel || pane->Map())
        return;
    const TWebViews *views = WebViews();
    auto *layout = qobject_cast<QVBoxLayout *>(panel->layout());
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (!views) {
        // Without a browser the pane says why instead of staying blank.
        if (!panel->findChild<QLabel *>(QStringLiteral("lblMapUnavailable"))) {
            auto *note = new QLabel(WebViewsUnavailableReason(), panel);
            note->setObjectName(QStringLiteral("lblMapUnavailable"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            note->setAlignment(Qt::AlignCenter);
            layout->addWidget(note);
        }
        return;
    }
    // CreateMapBrowser takes this by reference and sets it; the holder needs it next.
    TMapHost *host = nullptr;
    QWidget *view = views->CreateMapBrowser(panel, host);
    view->setObjectName(QStringLiteral("wbMap"));
    layout->addWidget(view);
    TSettings *settings = pane->Settings ? pane->Settings : GSettings;
    // Needs no delete, as the view owns it. Without settings the map starts with type 0.
    auto *holder = new TMapBridgeHolder(*view, *host, *pane, start, settings ? settings->MapType : 0);
    // The page lies in the program's folder; the window loads it once the
    // map pane is shown.
    if (settings)
        holder->Bridge.SetProgramFolder(settings->ProgramFolder);
    pane->SetMap(&holder->Bridge);
    // OnMapMouseOver gives this widget the focus.
    pane->MapBrowser = view;
}
