// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks desktopOpensMimeType against small desktop configurations built on disk. For each case a
// ScopedDesktop points the four XDG variables into its own temporary folder, Write puts at most
// one file there, creating the folders on the way, and the query then runs against it. The query
// has to happen while the ScopedDesktop lives, since its destructor puts the variables back.
void Write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The desktop's folders, all inside a temporary folder for one test.
class ScopedDesktop {
public:
    // Each variable gets a folder bearing its own name, and the old value is saved before it is
    // overwritten. The folders are not created here, so without a Write the query meets paths that
    // do not exist.
    ScopedDesktop()
    {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            FSaved.emplace_back(name, qgetenv(name));
            qputenv(name, QFile::encodeName(Dir.filePath(QLatin1String(name))));
        }
    }
    // This body runs before Dir is destroyed, so the variables no longer point at the folder when
    // it is deleted.
    ~ScopedDesktop()
    {
        for (const auto &[name, value] : FSaved)
            qputenv(name, value);
    }
    [[nodiscard]] QString Path(const char *variable, const char *name) const
    {
        return Dir.filePath(QLatin1String(variable) + QLatin1Char('/') + QLatin1String(name));
    }
    QTemporaryDir Dir;

private:
    std::vector<std::pair<const char *, QByteArray>> FSaved;
};

} // namespace

TEST(DesktopApplications, AProgramOpensATypeWhenAnEntryOrAnAssociationListsIt)
{
    const char *kmz = "application/vnd.google-earth.kmz";
    struct TCase {
        const char *Name;
        const char *Variable;
        const char *File;
        QByteArray Text;
        bool Opens;
    };
    // The type must match whole, as kml+xml does not count for kmz, and must stand in the group
    // that gives it meaning: a MimeType line under a desktop action and a removed association both
    // leave the answer at false.
    const TCase cases[] = {
        {"nothing installed", nullptr, nullptr, {}, false},
        {"a user's entry", "XDG_DATA_HOME", "applications/globe.desktop",
         "[Desktop Entry]\nName=Globe\nExec=globe %f\nMimeType=text/plain;application/vnd.google-earth.kmz;\n", true},
        {"a system entry in a vendor folder", "XDG_DATA_DIRS", "applications/vendor/globe.desktop",
         "[Desktop Entry]\nMimeType=application/vnd.google-earth.kmz\n", true},
        {"an entry for other types", "XDG_DATA_DIRS", "applications/viewer.desktop",
         "[Desktop Entry]\nMimeType=image/jpeg;application/vnd.google-earth.kml+xml;\n", false},
        {"the type outside the entry's group", "XDG_DATA_DIRS", "applications/odd.desktop",
         "[Desktop Entry]\nName=Odd\n[Desktop Action x]\nMimeType=application/vnd.google-earth.kmz;\n", false},
        {"the desktop's cache", "XDG_DATA_DIRS", "applications/mimeinfo.cache",
         "[MIME Cache]\napplication/vnd.google-earth.kmz=globe.desktop;\n", true},
        {"a user's default", "XDG_CONFIG_HOME", "mimeapps.list",
         "[Default Applications]\napplication/vnd.google-earth.kmz=globe.desktop\n", true},
        {"a removed association only", "XDG_CONFIG_HOME", "mimeapps.list",
         "[Removed Associations]\napplication/vnd.google-earth.kmz=globe.desktop;\n", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new desktop per case keeps an entry from an earlier one from answering.
        ScopedDesktop desktop;
        if (c.File)
            Write(desktop.Path(c.Variable, c.File), c.Text);
        EXPECT_EQ(platform::desktopOpensMimeType(QLatin1String(kmz)), c.Opens);
    }
}
