// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Renaming a GPS track file on disk, with the loaded tracks of the file
// following it, and the dialog that asks for the new name.

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class TGpsTracks;

// The file name without its extension ("walk" of "/t/walk.gpx").
[[nodiscard]] QString TrackFileBaseName(const QString &path);
// Whether OK may be pressed for the typed name: not empty after trimming,
// different (letter case counts) from the current name, and a plain name
// (no separator, not "." or "..").
[[nodiscard]] bool TrackRenameNameAcceptable(const QString &typed, const QString &currentBaseName);
// The new path: the old folder, the trimmed name and the old extension.
[[nodiscard]] QString TrackRenameTarget(const QString &oldPath, const QString &typed);

enum class TTrackRenameResult { Renamed, Declined, Failed };

// Renames the file. An existing other file at the new path is replaced in
// the same step (after ConfirmOverwrite agreed), and its tracks leave the
// collection only once the rename succeeded; a new path naming the same file
// (a case-only change on a file system that ignores case) asks nothing and
// removes nothing. Message receives the failure text.
TTrackRenameResult RenameTrackFile(TGpsTracks &tracks, const QString &oldPath, const QString &typed,
                                   const std::function<bool(const QString &fileName)> &confirmOverwrite,
                                   QString &message);

class TfrmTrackRename : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmTrackRename(QWidget *owner, const QString &filePath, TGpsTracks &tracks);

    QLineEdit *edName = nullptr;
    QPushButton *btnInsertDate = nullptr;

    void InsertTrackDate();
    void UpdateControls();

public slots:
    // Renames; the dialog stays open when the user declines or it fails.
    void accept() override;

private:

    TGpsTracks &FTracks;
    QString FFilePath;
};
