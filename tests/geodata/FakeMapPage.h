// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A map page without a browser: records every statement and navigation,
// serves element texts the test sets, and empties elements the way the
// page's clear functions do.

#include "geodata/GoogleMap.h"

#include <QMap>

#include <functional>

namespace maptest {

// Stands in for the map page by keeping element texts in a map and logging what the code under
// test sends. Scripts are not executed: a statement is recorded, its function name is looked up
// for a prepared error, and the elements which that function clears are emptied. Navigation is
// only recorded too, so a test must call Complete itself to report a loaded document. Tests place
// texts with Set, and the code under test reads them through ReadElements.
class FakeMapPage : public TMapHost {
public:
    void Navigate(const QString &target) override { Navigations << target; }

    QStringList RunScripts(const QStringList &statements) override
    {
        ++RoundTrips;
        // Runs once per batch, before its first statement is recorded, so a test can change
        // elements while a call is under way.
        if (DuringScript)
            DuringScript();
        QStringList errors;
        for (const QString &statement : statements) {
            Calls << statement;
            // The name is the text before the first parenthesis; a statement without one is taken
            // whole.
            const QString function = statement.left(statement.indexOf(u'('));
            // One entry per statement, in order, with a null string for success. A prepared
            // failure does not stop the clearing below or the statements after it.
            errors << (Failing.contains(function) ? Failing.value(function) : QString());
            for (const QString &id : ClearedBy.value(function))
                Elements[id] = QStringLiteral("");
        }
        return errors;
    }

    // A null string means the element is missing, an empty one that it has no text. Set turns null
    // into empty to keep the two apart.
    QStringList ReadElements(const QStringList &ids) override
    {
        ++Reads;
        QStringList values;
        for (const QString &id : ids)
            values << (Elements.contains(id) ? Elements.value(id) : QString());
        return values;
    }

    void ClearElement(const QString &id) override { Elements[id] = QStringLiteral(""); }
    QSize ViewSize() const override { return Size; }
    void SetProxy(const QString &host, int port, const QByteArray &password) override
    {
        Proxies << QStringLiteral("%1:%2:%3").arg(host).arg(port).arg(QString::fromUtf8(password));
    }

    void Complete(const QString &url = QStringLiteral("file:///map.html"))
    {
        if (OnDocumentComplete)
            OnDocumentComplete(url);
    }
    void Set(const QString &id, const QString &text) { Elements[id] = text.isNull() ? QStringLiteral("") : text; }
    [[nodiscard]] QString Text(const QString &id) const { return Elements.value(id); }

    QMap<QString, QString> Elements;
    QStringList Calls;
    QStringList Navigations;
    QStringList Proxies;
    QMap<QString, QString> Failing; // function name -> message
    QSize Size{800, 600};
    int Reads = 0;
    int RoundTrips = 0;
    std::function<void()> DuringScript;

    // Functions not listed here clear nothing.
    const QMap<QString, QStringList> ClearedBy = {
        {QStringLiteral("clearSelectedMarkerInfo"), {"current_marker", "current_marker_lng", "current_marker_lat"}},
        {QStringLiteral("clearPOVMarkerInfo"), {"pov_marker", "pov_marker_lng", "pov_marker_lat"}},
        {QStringLiteral("clearSelectedWaypointInfo"), {"current_waypoint"}},
        {QStringLiteral("resetMouseOver"), {"mouseover"}},
        {QStringLiteral("resetMouseOut"), {"mouseout"}},
        {QStringLiteral("clearWaypointAssignInfo"), {"waypoint_assign_info"}},
        {QStringLiteral("clearWaypointAddFavoriteInfo"), {"waypoint_add_favorite_info"}},
        {QStringLiteral("clearFavoriteAssignInfo"), {"favorite_assign_info", "favorite_assign_nearby_info"}},
        {QStringLiteral("clearSelectNearbyImagesInfo"), {"select_nearby_images"}},
        {QStringLiteral("clearFavoriteZoomInfo"), {"favorite_zoom_id"}},
        {QStringLiteral("clearFavoriteClicked"), {"favorite_clicked"}},
        {QStringLiteral("clearFavoriteHintClosed"), {"favorite_hint_closed_id"}},
        {QStringLiteral("clearFavoriteEditInfo"), {"favorite_edit_info"}},
        {QStringLiteral("clearFavoriteMoved"), {"favorite_moved_id", "favorite_moved_lng", "favorite_moved_lat"}},
    };
};

} // namespace maptest
