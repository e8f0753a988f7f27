// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/Numbers.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TimageData;

// Text templates: literal text with placeholders in braces ({City},
// {TakenDate:dd.mm.yyyy}, IMG_{counter:1:4}), filled from an image's
// metadata; the rename-name builder and the restore of data templates.
//
// These work on a record from outside, through its public accessors, so they
// are free functions taking the record (null: only the field ids are
// collected).

// Evaluates the template. fieldIds gets one id per placeholder, in order
// (field ids, 500 file name, 501 counter, 502 folder, -1 unknown). The
// counter pool is the random permutation that "{counter:R}" draws from.
void ParseTextTemplate(TimageData *image, const QString &textTemplate, int imageIndex, TIntegerArray &fieldIds,
                       bool imperialDefault, QString &result, TIntegerArray &counterPool, int imageCount);
[[nodiscard]] QString ApplyTextTemplate(TimageData &image, const QString &textTemplate, TIntegerArray &counterPool,
                                        bool imperialDefault, int imageCount, int imageIndex);
void GetTextTemplateFieldIds(const QString &textTemplate, TIntegerArray &fieldIds);
// Whether evaluating needs the image read: any placeholder other than file
// name, counter and folder.
[[nodiscard]] bool TextTemplateUsesImageData(const QString &textTemplate);

// One new name per image (folder + name + extension) and one temporary name
// (empty when the image needs none). The caller renames every image with a
// temporary name to it first, then every image to its new name, so that two
// images can swap names.
void BuildRenameFileNames(const std::vector<TimageData *> &images, QStringList &temporaryNames, QStringList &newNames,
                          bool imperialDefault, const QString &textTemplate);

// Copies the data templates ("*.xmp") of a backup folder into the templates
// folder. A file whose target exists with the same data is skipped; another
// one comes in as "name_1.xmp", "name_2.xmp", ... and nothing is overwritten.
// sameData compares two template files (by their data); without it the files
// are compared byte for byte.
using TTemplateComparer = std::function<bool(const QString &first, const QString &second)>;
void RestoreTemplateFiles(const QString &backupFolder, const QString &templatesFolder,
                          const TTemplateComparer &sameData = {});
