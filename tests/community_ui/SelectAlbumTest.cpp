// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmImageUploadSelectAlbum.h"

#include "community/ImageCommunity.h"
#include "foundation/Strings2.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Builds the album selection dialog on an empty list and on two albums, and reads back its
// entries, description, OK button and chosen album. SelectedAlbum returns pointers to the caller's
// albums, so the tests compare addresses, and both albums live as long as the program.
const TImageCommunityAlbum Trip("1", QStringLiteral("Trip"), QStringLiteral("Summer"), 3, ipPublic);
const TImageCommunityAlbum Garden("2", QStringLiteral("Garden"), QStringLiteral("Roses"), -1, ipPrivate);

QStringList Entries(const QListWidget &list)
{
    QStringList entries;
    for (int i = 0; i < list.count(); ++i)
        entries << list.item(i)->text();
    return entries;
}

} // namespace

TEST(SelectAlbum, AnEmptyListLeavesNothingToAccept)
{
    TfrmImageUploadSelectAlbum dialog(nullptr, {});
    EXPECT_EQ(dialog.windowTitle(), GetUiText2(18));
    EXPECT_EQ(dialog.liAlbums->count(), 0);
    EXPECT_TRUE(dialog.edDescription->toPlainText().isEmpty());
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    EXPECT_EQ(dialog.SelectedAlbum(), nullptr);
}

TEST(SelectAlbum, EntriesCountsAndThePreselectedName)
{
    TfrmImageUploadSelectAlbum dialog(nullptr, {&Trip, &Garden});
    // A count of -1 is printed as it stands and not left out.
    EXPECT_EQ(Entries(*dialog.liAlbums), (QStringList{"Trip (3)", "Garden (-1)"}));
    // The first album until a name matches exactly.
    EXPECT_EQ(dialog.SelectedAlbum(), &Trip);
    EXPECT_EQ(dialog.edDescription->toPlainText(), QStringLiteral("Summer"));
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    // "garden" differs from an entry in letter case only. None of the three names matches, so the
    // selection stays on the first album.
    for (const char *name : {"garden", "Nowhere", ""}) {
        dialog.SelectAlbumByName(QLatin1String(name));
        EXPECT_EQ(dialog.SelectedAlbum(), &Trip) << name;
    }
    dialog.SelectAlbumByName(QStringLiteral("Garden"));
    EXPECT_EQ(dialog.SelectedAlbum(), &Garden);
    EXPECT_EQ(dialog.edDescription->toPlainText(), QStringLiteral("Roses"));
    // Clicking another entry shows its description; a double click accepts.
    dialog.liAlbums->setCurrentRow(0);
    EXPECT_EQ(dialog.edDescription->toPlainText(), QStringLiteral("Summer"));
    dialog.liAlbumsDblClick();
    // 1 is QDialog::Accepted, the same result as the OK button gives.
    EXPECT_EQ(dialog.result(), 1);
}
