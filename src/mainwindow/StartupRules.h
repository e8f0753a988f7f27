// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decisions of the main window's start-up as pure functions: where the map
// starts, the thumbnail size, the unknown-parameters warning, and what the
// pending command-line options ask for at a given moment.

#include "settings/StartupOptions.h"

#include <QString>

#include <optional>

struct TMapStart {
    double Latitude = 1000; // 1000: no position
    double Longitude = 1000;
    int Zoom = 13;
    bool operator==(const TMapStart &) const = default;
};

// The last position when asked for and set, else home at zoom 13, else none.
[[nodiscard]] TMapStart MapStartPosition(bool showLastPosition, double lastLatitude, double lastLongitude,
                                         int lastZoom, std::optional<std::pair<double, double>> home);

[[nodiscard]] int ClampThumbnailSize(int size);

// Whether the system would refuse the path as too long (the whole path or a
// name in it).
[[nodiscard]] bool PathTooLong(const QByteArray &word);

// The warning shown once when the command line held words that fit nowhere;
// empty when there were none. Paths too long to be opened are named as such
// (shortened), not as unknown parameters.
[[nodiscard]] QString UnknownParametersText(const TStartupOptions &options);

// What acTimerProcessStartupOptions does now.
struct TStartupOptionsPlan {
    bool Skip = false;      // busy: wait for the next posting
    QString BrowseTo;       // navigate first; the load posts the action again
    bool BuildCollection = false;
    bool SelectFiles = false;
    bool ShowMap = false;
    bool SelectAll = false;
    bool Edit = false;
    bool Rename = false;
    bool Upload = false;
};

[[nodiscard]] TStartupOptionsPlan PlanStartupOptions(const TStartupOptions &options, bool working,
                                                     bool modalDialogOpen, const QString &listedFolder);
