// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole window over a folder of small JPEGs, read by the real reader and
// saved by the real ExifTool, for journeys that end in the files.

#include "MapWiringTestSupport.h"

#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/SaveDataThread.h"
#include "imagedata/SaveTestSupport.h"

#include <QTest>

namespace windowjourney {

class WindowJourney : public mapwiringtest::MapWiringFixture {
protected:
    WindowJourney()
    {
        GSettings = Settings;
        InstallImageDataReader();
        savetest::UseShippedExifToolConfig();
        for (TFileFormatOptions &options : Formats)
            for (int i = 0; i < FileFormatOptionCount; ++i)
                options.SetOption(i, i == foOverwriteOriginal);
    }
    ~WindowJourney() override
    {
        TfrmLodestampMain::DialogRunner = nullptr;
        GSettings = nullptr;
    }

    // A small JPEG in the folder, with the tags the ExifTool arguments give.
    QString MakeJpeg(const QString &name, const QList<QByteArray> &tags = {})
    {
        const QString path = Dir.filePath(name);
        savetest::MakeImage(path);
        if (!tags.isEmpty())
            savetest::ExifTool(QList<QByteArray>{"-q", "-overwrite_original"} + tags
                               + QList<QByteArray>{QFile::encodeName(path)});
        return path;
    }

    // Shows the window and lists the folder; saves go through ExifTool.
    void OpenFolder()
    {
        Open();
        Edits->FormatOptions = &Formats;
        TSaveDataOptions options;
        options.ExifToolPath = QStringLiteral("exiftool");
        Edits->SaveFunction = MakeExifToolSaveFunction(options, &Formats);
    }
    // Selects the files, the first one focused, as a click and Ctrl+clicks do.
    void SelectFiles(const QStringList &names)
    {
        Select(names);
        Files->Selection()->setCurrentIndex(Files->Model()->index(Row(names.first()), 0),
                                            QItemSelectionModel::NoUpdate);
        // The actions follow the selection a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->Action(QStringLiteral("acFilesRating1"))->isEnabled(); }));
    }
    // One tag of the file as ExifTool reads it (-n), empty when it is missing.
    [[nodiscard]] QString Tag(const QString &name, const QString &tag) const
    {
        return savetest::ReadTags(Dir.filePath(name)).value(tag).toVariant().toString();
    }

    std::vector<TFileFormatOptions> Formats = CreateFileFormatOptions();
};

} // namespace windowjourney
