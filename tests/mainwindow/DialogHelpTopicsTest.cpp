// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunity.h"
#include "community/ui/ufrmImageUploadSelectAlbum.h"
#include "settings/ImageInfoFieldSets.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmImageInfoSelectFields.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "mainwindow/ufrmLayouts.h"
#include "settings/DockingLayouts.h"

#include "HelpTopicCheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Makes the listed dialogs one after another and lets the shared check decide whether each opens
// its own help topic. The table pairs a name with a function, so a dialog is built only when its
// turn comes and is gone before the next one.
TEST(DialogHelpTopics, EveryDialogWithAHelpButtonOpensItsOwnTopicOfTheShippedPage)
{
    // Ends the test early when the help page yields no anchors, since no topic could then be
    // found.
    ASSERT_FALSE(helptest::ShippedHelpAnchors().isEmpty()) << helptest::ShippedHelpPage().toStdString();
    QTemporaryDir dir;
    TDockingLayouts layouts;
    TimageData record;
    TImageInfoFieldSets fieldSets(dir.filePath(QStringLiteral("ImageInfo.ini")));
    // Nothing creates this program in the new temporary folder, so the result does not depend on
    // an installed ExifTool.
    TExifTool tool(dir.filePath(QStringLiteral("no-exiftool")), 0);
    const struct {
        const char *Dialog;
        // The functions capture the objects above by reference, so those must be declared first
        // and outlive the loop.
        std::function<std::unique_ptr<TfrmLodestampCustomForm>()> Make;
    } cases[] = {
        {"add a layout", [&] { return std::make_unique<TfrmLayoutsAdd>(nullptr, layouts); }},
        {"edit the layouts", [&] { return std::make_unique<TfrmLayoutsEdit>(nullptr, layouts); }},
        {"choose the fields to copy",
         [&] {
             return std::make_unique<TfrmEditDataSelectFields>(nullptr, record, QString(),
                                                               QStringLiteral("Data\\Edit\\Copy"));
         }},
        {"fields of the metadata pane",
         [&] { return std::make_unique<TfrmImageInfoSelectFields>(nullptr, tool, fieldSets); }},
        {"choose an album", [] { return std::make_unique<TfrmImageUploadSelectAlbum>(nullptr, QList<const TImageCommunityAlbum *>()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Dialog);
        const auto dialog = c.Make();
        EXPECT_TRUE(helptest::OpensItsOwnHelpTopic(*dialog));
    }
}

} // namespace
