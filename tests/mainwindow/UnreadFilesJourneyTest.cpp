// SPDX-License-Identifier: GPL-3.0-or-later
// Saves through the window of files whose metadata could not be read, or
// whose sidecar is damaged: nothing is written over what was never seen, the
// report says why, and the edit stays.
#include "FifoRescue.h"
#include "WindowJourneySupport.h"

#include "dialogs/ufrmSaveReport.h"
#include "foundation/ui/MessageDialog.h"

#include <QAction>

#include <sys/stat.h>

using windowjourney::WindowJourney;

namespace {

// Ctrl+S: the save fails with one entry in its log, shown in the report, and
// the edit stays unsaved.
const TImageDataLogItem *SaveFailsWithAReport(TfrmLodestampMain &window)
{
    int reports = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        reports += dynamic_cast<TfrmSaveReport *>(&dialog) != nullptr;
        return int(mrOk);
    };
    window.Action(QStringLiteral("acSaveChanges"))->trigger();
    TfrmLodestampMain::DialogRunner = nullptr;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(window.Edits->ChangedCount(), 1);
    const TImageDataLogItems &log = window.Edits->SaveLog();
    EXPECT_EQ(log.GetCount(), 1);
    const TImageDataLogItem *entry = log.GetCount() == 1 ? log.GetItem(0) : nullptr;
    EXPECT_TRUE(entry && entry->Error);
    return entry;
}

// The one file of the folder, selected and focused, gets four stars.
void RateTheOnlyFile(TfrmLodestampMain &window)
{
    TFilePane *files = window.FilePane;
    ASSERT_EQ(files->Model()->rowCount(), 1);
    files->Selection()->select(files->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    files->Selection()->setCurrentIndex(files->Model()->index(0, 0), QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Action(QStringLiteral("acFilesRating1"))->isEnabled(); }));
    window.Action(QStringLiteral("acFilesRating4"))->trigger();
    ASSERT_EQ(window.Edits->ChangedCount(), 1);
}

} // namespace

TEST_F(WindowJourney, FileWithALatin1NameIsNeverGivenArguments)
{
    const QString made = MakeJpeg(QStringLiteral("made.jpg"), {"-XMP:Title=Kept", "-XMP:Rights=Mine"});
    const QByteArray latin1 = QFile::encodeName(Dir.path()) + "/caf\xe9.jpg";
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), latin1.constData()), 0);
    const QByteArray before = testsupport::readFile(QString::fromLatin1(latin1));
    OpenFolder();
    ASSERT_NO_FATAL_FAILURE(RateTheOnlyFile(*Window));

    const TImageDataLogItem *entry = SaveFailsWithAReport(*Window);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Arguments, nullptr);
    EXPECT_EQ(testsupport::readFile(QString::fromLatin1(latin1)), before);
}

TEST_F(WindowJourney, CaptionThatOnlyADamagedSidecarWouldTakeIsNotReportedSaved)
{
    const QString image = MakeJpeg(QStringLiteral("photo.jpg"));
    const QByteArray damaged = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='r'><rdf:Description>";
    testsupport::writeFile(Dir.filePath(QStringLiteral("photo.xmp")), damaged);
    const QByteArray imageBytes = testsupport::readFile(image);
    // "Use sidecar file" for JPEG: the XMP goes to the sidecar only.
    for (TFileFormatOptions &options : Formats)
        options.SetOption(foUseSidecarFile, true);
    OpenFolder();
    SelectFiles({QStringLiteral("photo.jpg")});
    Record(QStringLiteral("photo.jpg")).SetItemValue(fiCaption, QStringLiteral("Harbour at dawn"));
    Edits->AfterBatchEdit();
    ASSERT_EQ(Edits->ChangedCount(), 1);

    const TImageDataLogItem *entry = SaveFailsWithAReport(*Window);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->Output.contains(QStringLiteral("photo.xmp"))) << entry->Output.toStdString();
    EXPECT_EQ(ImageDataVariantText(Record(QStringLiteral("photo.jpg")).GetItemValue(fiCaption)),
              QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(testsupport::readFile(Dir.filePath(QStringLiteral("photo.xmp"))), damaged);
    EXPECT_EQ(testsupport::readFile(image), imageBytes);
}

// A FIFO named like a photo takes an edit as a photo does, but the save
// neither waits on it nor reports it saved.
TEST_F(WindowJourney, AFifoNamedLikeAPhotoIsNeverWaitedOnBySaving)
{
    const QByteArray fifo = QFile::encodeName(Dir.filePath(QStringLiteral("pipe.jpg")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    testsupport::TFifoRescue rescue(fifo);
    OpenFolder();
    ASSERT_NO_FATAL_FAILURE(RateTheOnlyFile(*Window));

    const TImageDataLogItem *entry = SaveFailsWithAReport(*Window);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(rescue.Done()) << "the save had to be freed from the FIFO from outside";
    // Nothing was written in its place.
    struct stat status {};
    ASSERT_EQ(::stat(fifo.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
