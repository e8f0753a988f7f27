// SPDX-License-Identifier: GPL-3.0-or-later
// INI files from disk, settings backups and picasa.ini: any bytes must parse,
// and writing what was parsed must read back to the same text. The section
// and key index must answer as the file's text does, also after erasing,
// deleting and writing names taken from the file in other letter cases.
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Another spelling of a name: only ASCII letters change, whose case rules
// are plain.
QString OtherCase(const QString &name, bool upper)
{
    QString out = name;
    for (QChar &c : out)
        if (c.unicode() < 128)
            c = upper ? c.toUpper() : c.toLower();
    return out;
}

// What a file holds, as look-ups through its index answer.
QStringList Listing(const platform::IniFile &ini)
{
    QStringList out;
    for (const QString &section : ini.sections()) {
        if (!ini.SectionExists(OtherCase(section, true)))
            std::abort();
        out += QLatin1Char('[') + section + QLatin1Char(']');
        for (const QString &key : ini.keys(section)) {
            if (!ini.ValueExists(OtherCase(section, false), OtherCase(key, true)))
                std::abort();
            out += key + QLatin1Char('=') + ini.ReadString(section, key, QString());
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    platform::IniFile ini(QString(), platform::IniFile::Mode::Buffered);
    ini.SetBytes(bytes);
    const QByteArray once = ini.toBytes();
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section))
            (void)ini.ReadFloat(section, key, ini.ReadInteger(section, key, 0));
    ini.SetBytes(once);
    if (ini.toBytes() != once)
        std::abort();

    // Changes chosen by the input's bytes, on the names it holds.
    const QStringList sections = ini.sections();
    for (size_t i = 0; i < size && i < 64 && !sections.isEmpty(); ++i) {
        const QString section = sections[qsizetype(data[i]) % sections.size()];
        const QStringList keys = ini.keys(section);
        switch (data[i] % 4) {
        case 0:
            ini.EraseSection(OtherCase(section, false));
            break;
        case 1:
            if (!keys.isEmpty())
                ini.DeleteKey(OtherCase(section, true), OtherCase(keys[qsizetype(data[i] / 4) % keys.size()], false));
            break;
        case 2:
            ini.WriteString(OtherCase(section, true), keys.isEmpty() ? QStringLiteral("new") : OtherCase(keys.back(), true),
                            QString::number(i));
            break;
        default:
            ini.WriteString(QStringLiteral("Added%1").arg(data[i] % 8), QStringLiteral("k"), QString::number(i));
            break;
        }
    }
    platform::IniFile reread(QString(), platform::IniFile::Mode::Buffered);
    reread.SetBytes(ini.toBytes());
    if (Listing(reread) != Listing(ini) || reread.toBytes() != ini.toBytes())
        std::abort();
    return 0;
}
