// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window writes back into the settings at close: the view state of
// controls the user changes outside the options dialog, and the window's
// placement in [WindowSettings]. Pure mappings, so the window only collects
// its controls' state and writes the result.

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

struct TIniWrite {
    QString Section;
    QString Key;
    QVariant Value;
    bool operator==(const TIniWrite &) const = default;
};

struct TWindowViewState {
    bool Thumbnails = false;
    bool MapAutoHint = false, MapShowFavorites = false, MapShowCrosshair = false, MapShowPositionMarker = false;
    bool MapShowOverviewMap = false, MapShowFocusedDirection = false, MapLockDirectionAngle = false;
    int MapType = 0;
    std::optional<std::pair<double, double>> MapCenter; // none when the page gave no valid one
    int MapZoom = 13;
    QStringList MapSearches;
    int PreviewFitMode = 0;
    bool PreviewAutoFit = false, PreviewAutoCenter = false;
    bool TracksAutoHint = false;
    QString TracksMaxZoomText; // "Auto" or a number
    bool ShowTrackPoints = false;
    bool MapCenterFocused = false;
    // All, Lodestamp, Exif, Xmp, Iptc
    std::array<bool, 5> InfoFields{};
    // none, general location, specific location
    std::array<bool, 3> InfoGroupBy{};
    bool InfoShowHexdump = false, InfoShowRawValues = false;
    // tag id as number, hexadecimal
    std::array<bool, 2> InfoTagFormat{};
    bool InfoShowEmptyFields = false;
    // standard, decimal, sexagesimal
    std::array<bool, 3> InfoCoordinateFormat{};
    bool InfoShowWarnings = false, InfoShowErrors = false;
    // size to map, 1, 5, 10, 20
    std::array<bool, 5> DirectionSize{};
    bool DirectionSizeUsePOV = false;
};

// The keys to write; a key left unchanged is not in the list.
[[nodiscard]] QList<TIniWrite> StoreWindowState(const TWindowViewState &state);

// The window's placement as [WindowSettings] keeps it.
struct TWindowPlacement {
    QRect Normal; // the restored (not maximised) frame
    bool Maximized = false;
    bool Minimized = false;
    int PixelsPerInch = 96;
};

inline constexpr int WindowPlacementFormVersion = 1;

[[nodiscard]] QMap<QString, QString> PlacementToKeys(const TWindowPlacement &placement);
// Nothing when the keys are missing or unreadable (the window keeps its
// designed place). A frame that lies on no screen is moved onto the first
// screen, shrunk to fit it.
[[nodiscard]] std::optional<TWindowPlacement> PlacementFromKeys(const QMap<QString, QString> &keys,
                                                                const QList<QRect> &screens);
