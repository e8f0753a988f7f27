// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    void set(const char *name, const QByteArray &value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        // A null array unsets the variable; an empty array that is not null sets it to an empty
        // value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard()
    {
        for (const auto &s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    // wasSet is needed because qgetenv() returns an empty array both for an unset variable and for
    // an empty one. The name is kept as a bare pointer, so it must outlive the guard, as the
    // string literals here do.
    struct Saved { const char *name; bool wasSet; QByteArray value; };
    QList<Saved> m_saved;
};

mode_t modeOf(const QString &path)
{
    struct stat st {};
    // lstat() does not follow links, so a link reports its own mode and not that of its target.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits: 040700 for a folder becomes 0700.
    return st.st_mode & 07777;
}

} // namespace

TEST(PrivateTempFolder, CreatedPrivateAndRefusesPlantedLinks)
{
    QTemporaryDir runtime, tmp, elsewhere;
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto folder = privateTempFolder();
    ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
    EXPECT_EQ(folder.value(), runtime.path() + QStringLiteral("/lodestamp"));
    EXPECT_EQ(modeOf(folder.value()), 0700u);

    env.set("XDG_RUNTIME_DIR", QByteArray());
    // The added slash must not be doubled in the result, which is compared below with a path
    // holding just one.
    env.set("TMPDIR", QFile::encodeName(tmp.path()) + "/");
    const QString expected = tmp.path() + QStringLiteral("/lodestamp-") + QString::number(::geteuid());
    // The link leads to an existing folder of the same user, so only its being a link gives a
    // reason to refuse it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), expected));
    EXPECT_FALSE(privateTempFolder().ok());

    // A link planted in the runtime folder sends us to the other place, which
    // must pass the same checks.
    const QString runtimeFolder = runtime.path() + QStringLiteral("/lodestamp");
    ASSERT_TRUE(QDir().rmdir(runtimeFolder));
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtimeFolder));
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_FALSE(privateTempFolder().ok());

    ASSERT_TRUE(QFile::remove(expected));
    // The umask cuts the mode given to mkdir(), so chmod() has to open the folder fully.
    ASSERT_EQ(::mkdir(QFile::encodeName(expected).constData(), 0777), 0);
    ::chmod(QFile::encodeName(expected).constData(), 0777);
    folder = privateTempFolder();
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder.value(), expected); // the runtime folder's link is passed over
    EXPECT_EQ(modeOf(expected), 0700u); // tightened, not left open
}
