// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImageDataTestSupport.h"
#include "imagedata/ExifToolSession.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"
#include "platform/Process.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace savetest {

// How the saves of a test run ExifTool: a process of its own per target, or
// one ExifTool kept open between them, as a save worker keeps it.
enum class TExifToolMode { OwnProcess, Resident };

inline std::string ModeName(const ::testing::TestParamInfo<TExifToolMode> &info)
{
    return info.param == TExifToolMode::Resident ? "Resident" : "OwnProcess";
}

inline void UseShippedExifToolConfig() { SetExifToolConfigFolder(QStringLiteral(LODESTAMP_BINARY_DIR "/bin")); }

// Runs the real ExifTool with our configuration; fails the test when it does not run.
inline QByteArray ExifTool(const QList<QByteArray> &arguments)
{
    const platform::ProcessResult result = platform::runProcess(
        "exiftool", arguments, {}, {"EXIFTOOL_HOME=" + QByteArray(LODESTAMP_BINARY_DIR "/bin")});
    EXPECT_TRUE(result.started && !result.crashed) << result.error.toStdString();
    return result.standardOutput;
}

// Every tag of the file by "group:name" (family 0 groups, numbers as numbers).
inline QJsonObject ReadTags(const QString &path)
{
    const QJsonArray array = QJsonDocument::fromJson(ExifTool({"-j", "-n", "-G", "-a", QFile::encodeName(path)})).array();
    return array.isEmpty() ? QJsonObject() : array.first().toObject();
}

// A small picture in the format of the extension, with a few tags that no
// test edits.
inline void MakeImage(const QString &path)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path));
    ExifTool({"-q", "-overwrite_original", "-EXIF:Make=Canon", "-EXIF:Model=EOS Test", "-IPTC:Credit=Agency",
              QFile::encodeName(path)});
}

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A read record for the file, with the flags a read would have set.
inline std::unique_ptr<TimageData> RecordFor(const QString &path, bool hasXmp = false, bool hasSidecar = false,
                                             bool hasIptc = false)
{
    return imagedatatest::MakeReadRecord([=](TimageData &record) {
        record.SetFileName(path);
        record.SetFileFlags(hasXmp, hasSidecar, hasIptc, false);
        record.SetIptcCodePage(1252);
    });
}

inline TFileFormatOptions Options(std::initializer_list<int> on)
{
    TFileFormatOptions options(0);
    for (int i = 0; i < FileFormatOptionCount; ++i)
        options.SetOption(i, false);
    for (int i : on)
        options.SetOption(i, true);
    return options;
}

inline void WriteScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A stand-in for ExifTool that speaks its stay-open protocol: it appends the
// lines of each command to the file `lines` (closed by a line "-execute"),
// runs the shell text `perCommand`, which may set `status`, and answers with
// the status line and the ready marker.
inline void WriteStayOpenScript(const QString &path, const QString &lines, const QByteArray &perCommand)
{
    const QByteArray linesFile = "'" + QFile::encodeName(lines) + "'";
    WriteScript(path, "while IFS= read -r line; do\n"
                      "  case \"$line\" in\n"
                      "    -stay_open) exit 0 ;;\n"
                      "    -echo4) IFS= read -r marker ;;\n"
                      "    -execute*) echo -execute >> " + linesFile + "; status=0\n"
                      + perCommand + "\n"
                      "      printf '%s%s}\\n' \"${marker%'${status}}'}\" \"$status\" >&2\n"
                      "      printf '{ready%s}\\n' \"${line#-execute}\" ;;\n"
                      "    *) printf '%s\\n' \"$line\" >> " + linesFile + " ;;\n"
                      "  esac\n"
                      "done\n");
}

} // namespace savetest
