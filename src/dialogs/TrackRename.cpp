// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TrackRename.h"

#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GpsTracks.h"
#include "platform/DateTime.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

#include <cstdio>
#include <set>

namespace {

// Renames a GPS track file on disk, points its tracks in the collection at the new path, and asks
// for the new name in a small dialog. UpdateControls tests the typed text whenever it changes and
// switches OK accordingly; accept hands the text to RenameTrackFile. That function builds the
// target path, asks before another file is replaced, renames on disk and only then changes the
// collection, so a failed rename leaves the tracks as they were. The path helpers cut at the last
// slash of either kind; with none, the index is -1 and the folder part comes out empty.
qsizetype LastSeparator(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// Same device and inode: two spellings of one file.
bool IsSameFile(const QString &a, const QString &b)
{
    // stat fails for a path that doesn't exist, so a free target name never counts as the same
    // file.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool MoveFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A new spelling of the same file (letter case on a file system that ignores
// it): a rename onto itself does nothing there, so the file goes through a
// free name in its folder.
bool RenameSameFile(const QString &oldPath, const QString &newPath)
{
    // The spelling is unchanged too, so there is nothing to move and the trip through the free
    // name is spared.
    if (oldPath == newPath)
        return true;
    QString parking;
    // The empty test makes the body run at least once; then the number rises while the name is
    // taken: with 0 in use, 1 is tried. Staying in the file's own folder matters because a rename
    // can't cross file systems.
    for (int i = 0; parking.isEmpty() || QFileInfo::exists(parking); ++i)
        parking = oldPath.left(LastSeparator(oldPath) + 1) + QStringLiteral(".lodestamp-rename-%1.tmp").arg(i);
    if (!MoveFile(oldPath, parking))
        return false;
    if (!MoveFile(parking, newPath)) {
        // The second step failed, so the file is moved back from the parking name; the caller
        // leaves the tracks on oldPath in this case.
        MoveFile(parking, oldPath);
        return false;
    }
    // A second link of the file at the new path: the parked one is a spare name.
    if (QFileInfo::exists(parking) && IsSameFile(parking, newPath))
        QFile::remove(parking);
    return true;
}

} // namespace

// Only the last dot of the name part counts: "walk.v2.gpx" gives "walk.v2", and a dot in a folder
// name cuts nothing. A name without a dot is returned whole.
QString TrackFileBaseName(const QString &path)
{
    const QString name = path.mid(LastSeparator(path) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool TrackRenameNameAcceptable(const QString &typed, const QString &currentBaseName)
{
    // Trimmed just as TrackRenameTarget does it, so the name tested here is the one that ends up
    // in the path.
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == currentBaseName)
        return false;
    // The target is put together as plain text, so a separator in the name would move the file to
    // another folder.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// The typed text never replaces the extension: "/t/walk.gpx" with " hike.v2 " gives
// "/t/hike.v2.gpx". A file without a dot in its name stays without an extension.
QString TrackRenameTarget(const QString &oldPath, const QString &typed)
{
    const qsizetype separator = LastSeparator(oldPath);
    const QString name = oldPath.mid(separator + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return oldPath.left(separator + 1) + typed.trimmed() + (dot < 0 ? QString() : name.mid(dot));
}

// Takes the typed name as it comes and doesn't call TrackRenameNameAcceptable, so the caller has
// to do that first. The message is written only when the result is Failed.
TTrackRenameResult RenameTrackFile(TGpsTracks &tracks, const QString &oldPath, const QString &typed,
                                   const std::function<bool(const QString &fileName)> &confirmOverwrite,
                                   QString &message)
{
    const QString newPath = TrackRenameTarget(oldPath, typed);
    // Both facts must be settled before the rename, because afterwards the old path can no longer
    // be compared with the new one.
    const bool sameFile = IsSameFile(oldPath, newPath);
    const bool replacing = !sameFile && QFileInfo::exists(newPath);
    if (replacing && !confirmOverwrite(QFileInfo(newPath).fileName()))
        return TTrackRenameResult::Declined;
    std::vector<TGpsTrack *> ours;
    tracks.GetFileTracks(oldPath, ours);
    // Only tracks whose path is exactly the old one follow the file (the
    // collection matches names ignoring case).
    std::erase_if(ours, [&oldPath](const TGpsTrack *t) { return t->FileName != oldPath; });
    // One rename replaces an existing target in the same step, so a failure
    // loses neither file.
    if (!(sameFile ? RenameSameFile(oldPath, newPath) : MoveFile(oldPath, newPath))) {
        message = GetText("The file \r\n\r\n%s\r\n\r\ncouldn't be renamed to\r\n\r\n%s");
        // This replaces the first placeholder by its position, which leaves the second one for the
        // new name.
        message.replace(message.indexOf(QLatin1String("%s")), 2, QFileInfo(oldPath).fileName());
        message.replace(QLatin1String("%s"), QFileInfo(newPath).fileName());
        return TTrackRenameResult::Failed;
    }
    if (replacing) {
        // The moved tracks still carry the old path here. If "/t/walk.gpx" replaces a separate
        // "/t/Walk.gpx", that path equals the new one when case is ignored, and without this set
        // the moved tracks would be removed as well.
        const std::set<const TGpsTrack *> keep(ours.begin(), ours.end());
        // Runs backwards so that a removal doesn't shift the entries still to be visited.
        for (int i = tracks.GetCount() - 1; i >= 0; --i) {
            TGpsTrack *t = tracks.GetTrack(i);
            if (!keep.count(t) && t->FileName.compare(newPath, Qt::CaseInsensitive) == 0)
                tracks.Remove(t);
        }
    }
    for (TGpsTrack *t : ours)
        t->FileName = newPath;
    return TTrackRenameResult::Renamed;
}

TfrmTrackRename::TfrmTrackRename(QWidget *owner, const QString &filePath, TGpsTracks &tracks)
    : TfrmLodestampCustomForm(owner), FTracks(tracks), FFilePath(filePath)
{
    setObjectName(QStringLiteral("frmTrackRename"));
    setWindowTitle(GetText("Rename Track File"));
    btnHelp->hide();
    auto *layout = new QHBoxLayout(ContentPanel());
    edName = new QLineEdit(TrackFileBaseName(filePath), ContentPanel());
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(280);
    btnInsertDate = new QPushButton(GetText("Insert Track Date"), ContentPanel());
    btnInsertDate->setObjectName(QStringLiteral("btnInsertDate"));
    btnInsertDate->setMinimumWidth(btnInsertDate->fontMetrics().horizontalAdvance(btnInsertDate->text()) + 20);
    layout->addWidget(edName, 1);
    layout->addWidget(btnInsertDate);
    btnOk->setText(GetText("Ok"));
    btnCancel->setText(GetText("Cancel"));
    // Connected after the field got its text, so the constructor calls UpdateControls itself. OK
    // starts disabled, because the text is still the current name.
    connect(edName, &QLineEdit::textChanged, this, &TfrmTrackRename::UpdateControls);
    connect(btnInsertDate, &QPushButton::clicked, this, &TfrmTrackRename::InsertTrackDate);
    UpdateControls();
}

void TfrmTrackRename::UpdateControls()
{
    btnOk->setEnabled(TrackRenameNameAcceptable(edName->text(), TrackFileBaseName(FFilePath)));
}

void TfrmTrackRename::InsertTrackDate()
{
    SetWaitCursor(true);
    // Ids are gathered before any loading, as these pointers may not outlive it.
    std::vector<TGpsTrack *> fileTracks;
    FTracks.GetFileTracks(FFilePath, fileTracks);
    std::vector<int> ids;
    for (const TGpsTrack *t : fileTracks)
        ids.push_back(t->Id);
    // Loading one track replaces the file's others: go by id.
    for (int id : ids)
        if (TGpsTrack *t = FTracks.FindById(id); t && !t->Loaded)
            t->SetLoaded(true);
    TDateTime first = 0, last = 0;
    int length = 0, waypoints = 0, points = 0, count = 0;
    // Asked for after the loading above, so that the figures come from loaded tracks. Only the
    // first date is used below.
    FTracks.GetFileStatistics(FFilePath, first, last, length, waypoints, points, count);
    SetWaitCursor(false);
    // A first date of 5 March 2021 turns "walk" into "2021-03-05 walk". Setting the text also runs
    // UpdateControls, and each further click puts another date in front.
    edName->setText(platform::FormatDateTime(QStringLiteral("yyyy-mm-dd "), first) + edName->text());
    edName->setFocus();
    edName->end(false);
}

void TfrmTrackRename::accept()
{
    // accept is a public slot and can be reached without the button, so the button's state is
    // tested again before anything is renamed.
    if (!btnOk->isEnabled())
        return;
    QString message;
    const auto confirm = [this](const QString &fileName) {
        return ShowMessageDialog(this,
                                 GetText("The file \"%s\" exists already.\r\n\r\nOverwrite?")
                                     .replace(QLatin1String("%s"), fileName),
                                 mtConfirmation, mbYesNo) == mrYes;
    };
    // Only Renamed goes on to the inherited accept. Failed shows the message that was filled in;
    // Declined needs none, since the user has just answered the question.
    switch (RenameTrackFile(FTracks, FFilePath, edName->text(), confirm, message)) {
    case TTrackRenameResult::Renamed:
        TfrmLodestampCustomForm::accept();
        return;
    case TTrackRenameResult::Failed:
        ShowMessageDialog(this, message, mtError, mbOK);
        return;
    case TTrackRenameResult::Declined:
        return;
    }
}
