// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small pictures for upload runs, read into records by the real reader, the
// real ExifTool with the program's configuration, and the replies of both
// fake services that a run needs.
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/ImageDataSave.h"
#include "platform/Process.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace uploadtest {

inline QByteArray ExifToolHome() { return QByteArray(LODESTAMP_BINARY_DIR "/bin"); }

// Points the program's saves at the configuration with our XMP namespace
// and reads records with the real reader.
inline void UseRealExifToolAndReader()
{
    SetExifToolConfigFolder(QString::fromLatin1(ExifToolHome()));
    InstallImageDataReader();
}

inline QByteArray ExifTool(const QList<QByteArray> &arguments)
{
    const platform::ProcessResult result =
        platform::runProcess("exiftool", arguments, {}, {"EXIFTOOL_HOME=" + ExifToolHome()});
    EXPECT_TRUE(result.started && !result.crashed) << result.error.toStdString();
    return result.standardOutput;
}

// Every tag of the file by "group:name" (family 1 groups, numbers as numbers).
inline QJsonObject ReadTags(const QString &path)
{
    const QJsonArray array =
        QJsonDocument::fromJson(ExifTool({"-j", "-n", "-G1", "-a", QFile::encodeName(path)})).array();
    return array.isEmpty() ? QJsonObject() : array.first().toObject();
}

// The lines of our foreign-keys property in the file.
inline QStringList StoredKeys(const QString &path)
{
    const QJsonValue keys = ReadTags(path).value(QStringLiteral("XMP-lodestamp:ForeignKeys"));
    if (keys.isString())
        return {keys.toString()};
    QStringList lines;
    for (const QJsonValue &line : keys.toArray())
        lines << line.toString();
    return lines;
}

// A picture with a little structure, in the format of the extension, with
// the tags given as ExifTool assignments ("-EXIF:Orientation#=6").
inline QString MakePicture(const QString &path, int width, int height, const QList<QByteArray> &tags = {})
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 3, Qt::yellow);
    painter.end();
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    QList<QByteArray> arguments{"-q", "-overwrite_original", "-EXIF:Make=Canon", "-IPTC:Credit=Agency"};
    arguments << tags << QFile::encodeName(path);
    ExifTool(arguments);
    return path;
}

// A record of the file as the program reads it.
inline std::unique_ptr<TimageData> ReadRecord(const QString &path)
{
    auto record = std::make_unique<TimageData>();
    record->SetFileName(path);
    record->Refresh(false);
    return record;
}

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::string Md5Hex(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

// The first value of the JPEG's first quantisation table: 2 at quality 95
// with the standard tables, 8 at quality 75.
inline int FirstQuantisationValue(const std::string &jpeg)
{
    for (size_t i = 2; i + 5 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == 0xDB)
            return uint8_t(jpeg[i + 5]);
    return -1;
}

// The size of a JPEG's picture, from its bytes.
inline QSize PictureSize(const std::string &jpeg)
{
    return QImage::fromData(QByteArray::fromStdString(jpeg)).size();
}

// --- Replies -------------------------------------------------------------------------

inline std::string WuroPhotos(const std::string &photos)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><photo_list status=\"ok\"><photos>" + photos
           + "</photos></photo_list>";
}

// A photo of the user "me"; the fields are XML elements of the photo.
inline std::string WuroPhoto(const std::string &id, const std::string &name, const std::string &fields = {},
                             const std::string &path = "http://127.0.0.1:1/none/", int width = 64, int height = 48)
{
    return "<photo name=\"" + name + "\" ext=\"jpg\" path=\"" + path + "\" width=\"" + std::to_string(width)
           + "\" height=\"" + std::to_string(height) + "\"><photo_id>" + id + "</photo_id><user_name>me</user_name>"
           + fields + "</photo>";
}

inline std::string WuroAlbums(const std::string &albums)
{
    return "<?xml version=\"1.0\"?><album_list status=\"ok\"><albums>" + albums + "</albums></album_list>";
}

// An album of the first service; the privacy as the service's code.
inline std::string WuroAlbum(const std::string &id, const std::string &name, int privacyCode, int photos)
{
    return "<album><id>" + id + "</id><name>" + name + "</name><description></description><privacy>"
           + std::to_string(privacyCode) + "</privacy><photos_count>" + std::to_string(photos)
           + "</photos_count></album>";
}

inline std::string WuroPosted(const std::string &id)
{
    return "<?xml version=\"1.0\"?><post_photo status=\"ok\"><photo name=\"posted\"><photo_id>" + id
           + "</photo_id><user_name>me</user_name></photo></post_photo>";
}

inline std::string Refused(const std::string &root, int code, const std::string &message = "No")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " status=\"fail\"><info><error code=\""
           + std::to_string(code) + "\" message=\"" + message + "\"><value>v</value></error></info></" + root + ">";
}

inline std::string Ok(const std::string &root)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " status=\"ok\"/>";
}

inline std::string MaveloAlbums(const std::string &albums)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<album_list status=\"ok\"><albums>" + albums
           + "</albums></album_list>";
}

inline std::string MaveloAlbum(const std::string &id, const std::string &name, int isPublic, int photos,
                               const std::string &description = {})
{
    return "<album><id>" + id + "</id><name>" + name + "</name><description>" + description
           + "</description><public>" + std::to_string(isPublic) + "</public><photos_count>"
           + std::to_string(photos) + "</photos_count></album>";
}

inline std::string MaveloPosted(const std::string &id)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<post_photo status=\"ok\"><info><value>" + id
           + "</value></info></post_photo>";
}

} // namespace uploadtest
