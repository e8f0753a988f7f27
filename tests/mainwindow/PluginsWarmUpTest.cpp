// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/PluginsWarmUp.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Whether the library at path is in the process (without loading it).
bool IsLoaded(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // the reference the question took
    return handle != nullptr;
}

} // namespace

// The warm-up loads each plugin library of its folders, passes over a file
// that is no library and anything not named as one, and over a folder that is
// not there; the folders of a start are Qt's, and hold plugins.
TEST(PluginsWarmUp, LoadsEachLibraryOfItsFolders)
{
    const QStringList start = TPluginsWarmUp::StartFolders();
    ASSERT_EQ(start.size(), 2);
    const QDir qtFolder(start.last());
    const QStringList plugins = qtFolder.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Size | QDir::Reversed);
    if (plugins.isEmpty())
        GTEST_SKIP() << "no image format plugins in " << qPrintable(qtFolder.path());
    // Copies of the smallest, under names of their own: loaded by nobody else.
    QTemporaryDir dir;
    const QDir folder(dir.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("one")) && folder.mkpath(QStringLiteral("two")));
    const QString one = folder.filePath(QStringLiteral("one/libcopy.so"));
    const QString two = folder.filePath(QStringLiteral("two/libcopy.so"));
    for (const QString &copy : {one, two})
        ASSERT_TRUE(QFile::copy(qtFolder.filePath(plugins.first()), copy));
    for (const char *name : {"one/libbroken.so", "one/libcopy.so.txt"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    }
    ASSERT_FALSE(IsLoaded(one));
    ASSERT_FALSE(IsLoaded(two));
    TPluginsWarmUp warmUp({folder.filePath(QStringLiteral("one")), folder.filePath(QStringLiteral("missing")),
                           folder.filePath(QStringLiteral("two"))});
    warmUp.Wait();
    EXPECT_TRUE(IsLoaded(one));
    EXPECT_TRUE(IsLoaded(two));
    EXPECT_FALSE(IsLoaded(folder.filePath(QStringLiteral("one/libbroken.so"))));
}

// Qt's image formats and file types read on the warm-up's thread while this
// thread reads an image and asks a file's type: both come out the same, and
// the formats stay Qt's.
TEST(PluginsWarmUp, ImageFormatsAndFileTypesReadBesideTheWindowsThread)
{
    QImage drawn(24, 16, QImage::Format_ARGB32);
    drawn.fill(QColor(10, 200, 30, 128));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && drawn.save(&buffer, "PNG"));
    QImage read;
    QString type;
    {
        TWarmUpThread warmUp(ReadFormatsAndFileTypes);
        read = QImage::fromData(png);
        type = QMimeDatabase().mimeTypeForFile(QStringLiteral("IMG_0001.JPG"), QMimeDatabase::MatchExtension).name();
        warmUp.Wait();
    }
    EXPECT_EQ(read.convertToFormat(drawn.format()), drawn);
    EXPECT_EQ(type, QStringLiteral("image/jpeg"));
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("png"));
}
