// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the file pane uses where the program has no settings object (tests,
// the screenshots): the folder history, the lists and the options.

#include "imagedata/FileFormat.h"
#include "imagedata/ImageInfoFields.h"
#include "mainwindow/FilePane.h"
#include "settings/FolderHistory.h"

#include <QString>
#include <QStringList>

struct TFilePane::TDefaults {
    TFolderHistory History;
    QStringList Favorites;
    TFileFormatGroups Groups;
    TImageInfoFields ListFields;
    TImageInfoFields ThumbFields;
    TImageInfoFields HintFields;
    TImageInfoFields ThumbHintFields;
    TImageInfoFields MapHintFields;
    int SortField = 0;
    int SortDirection = 1;
    int ThumbnailSize = 120;
    bool ShowThumbnailCaption = true;
    QString LayoutName = QStringLiteral("#");
};
