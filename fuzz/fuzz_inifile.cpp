// SPDX-License-Identifier: GPL-3.0-or-later
// INI files from disk, settings backups and picasa.ini: any bytes must parse,
// and writing what was parsed must read back to the same text.
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    platform::IniFile ini(QString(), platform::IniFile::Mode::Buffered);
    ini.SetBytes(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const QByteArray once = ini.toBytes();
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section))
            (void)ini.ReadFloat(section, key, ini.ReadInteger(section, key, 0));
    ini.SetBytes(once);
    if (ini.toBytes() != once)
        std::abort();
    return 0;
}
