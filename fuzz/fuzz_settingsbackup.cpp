// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking a settings backup from arbitrary bytes: whatever the archive
// holds, nothing may land outside the unpacking folder.
#include "settings/SettingsBackup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString TempTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    return (QDir(shm).exists() ? shm : QDir::tempPath()) + QStringLiteral("/fuzz_settingsbackup-XXXXXX");
}

struct Setup {
    Setup() : Dir(TempTemplate())
    {
        Zip = Dir.filePath(QStringLiteral("backup.zip"));
        Root = Dir.filePath(QStringLiteral("restore"));
        QDir().mkpath(Root);
    }
    QTemporaryDir Dir;
    QString Zip;
    QString Root;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    {
        QFile file(setup.Zip);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        const auto extracted = ExtractBackup(setup.Zip, setup.Root);
    } catch (const ESettingsBackupError &) {
    }
    // Only the (removed) unpacking folders may ever appear beside the archive.
    if (QDir(setup.Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 2 ||
        !QDir(setup.Root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        std::abort();
    return 0;
}
