// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/CameraCropFactors.h"

#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/Rounding.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Letters A to Z compare without case, every other byte by its code.
int CompareKeys(const QByteArray &a, const QByteArray &b)
{
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(fold(a[i]));
        const unsigned char cb = static_cast<unsigned char>(fold(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool KeyLess(const TVuskCameraCropFactor &entry, const QByteArray &key) { return CompareKeys(entry.Name, key) < 0; }

// A factor of the table file: '.' first, then the user's decimal separator.
bool ParseFactor(const QByteArray &text, double &factor)
{
    bool ok = false;
    factor = text.toDouble(&ok);
    if (ok && factor >= 0)
        return true;
    const QChar separator = platform::userFormatSettings().decimalSeparator;
    if (separator == u'.' || text.contains('.'))
        return false;
    QByteArray normalised = text;
    normalised.replace(QString(separator).toLatin1(), ".");
    factor = normalised.toDouble(&ok);
    return ok && factor >= 0;
}

} // namespace

bool TVuskCameraCropFactor::IsModified() const { return std::abs(Factor - LoadedFactor) > 0.001; }

std::vector<TVuskCameraCropFactor>::const_iterator TVuskCameraCropFactors::Find(const QByteArray &key) const
{
    const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key, KeyLess);
    return it != FEntries.end() && CompareKeys(it->Name, key) == 0 ? it : FEntries.end();
}

std::vector<TVuskCameraCropFactor> TVuskCameraCropFactors::Snapshot() const
{
    std::lock_guard guard(FLock);
    return FEntries;
}

void TVuskCameraCropFactors::Clear()
{
    std::lock_guard guard(FLock);
    FEntries.clear();
}

void TVuskCameraCropFactors::SetFactor(const QByteArray &key, bool user, double factor)
{
    std::lock_guard guard(FLock);
    const auto place = std::lower_bound(FEntries.begin(), FEntries.end(), key, KeyLess);
    if (place == FEntries.end() || CompareKeys(place->Name, key) != 0) {
        FEntries.insert(place, TVuskCameraCropFactor{key, factor, factor, user});
        return;
    }
    if (user) {
        place->Factor = factor;
        place->User = true;
    } else if (place->User) {
        // Taking back a user factor returns to the table's value; otherwise
        // the first definition in the table file wins.
        place->User = false;
        place->Factor = place->LoadedFactor;
    }
}

void TVuskCameraCropFactors::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + fileName.toStdString() + ": " + file.errorString().toStdString());
    LoadFromText(file.readAll());
}

void TVuskCameraCropFactors::LoadFromText(const QByteArray &text)
{
    QByteArray unified = text;
    unified.replace("\r\n", "\n");
    unified.replace('\r', '\n');
    for (const QByteArray &line : unified.split('\n')) {
        const int equals = line.indexOf('=');
        const QByteArray key = (equals < 0 ? line : line.left(equals)).trimmed();
        const QByteArray value = equals < 0 ? QByteArray() : line.mid(equals + 1).trimmed();
        double factor = 0;
        if (value.isEmpty() || !ParseFactor(value, factor))
            continue;
        SetFactor(key, false, factor);
    }
}

void TVuskCameraCropFactors::LoadFromIni(const platform::IniFile &ini, const QString &section)
{
    QStringList keys;
    ini.ReadSection(section, keys);
    for (const QString &key : keys)
        SetFactor(key.toUtf8(), true, ini.ReadFloat(section, key, 1.0));
}

void TVuskCameraCropFactors::SaveToIni(platform::IniFile &ini, const QString &section) const
{
    const std::vector<TVuskCameraCropFactor> entries = Snapshot();
    ini.EraseSection(section);
    for (const TVuskCameraCropFactor &entry : entries) {
        if (entry.User && entry.Factor > 0.1)
            ini.WriteFloat(section, QString::fromUtf8(entry.Name), entry.Factor);
    }
}

int TVuskCameraCropFactors::GetFocalLength35mm(const QByteArray &make, const QByteArray &model,
                                               double focalLength) const
{
    const QByteArray key = (make + ' ' + model).trimmed();
    std::lock_guard guard(FLock);
    const auto it = Find(key);
    if (it == FEntries.end())
        return 0;
    return int(platform::delphiRound(it->Factor * focalLength));
}

bool TVuskCameraCropFactors::FindFactor(const QByteArray &key, TVuskCameraCropFactor &entry) const
{
    std::lock_guard guard(FLock);
    const auto it = Find(key);
    if (it == FEntries.end())
        return false;
    entry = *it;
    return true;
}

int TVuskCameraCropFactors::IndexOf(const QByteArray &key) const
{
    std::lock_guard guard(FLock);
    const auto it = Find(key);
    return it == FEntries.end() ? -1 : int(it - FEntries.begin());
}

bool TVuskCameraCropFactors::GetFactor(int index, TVuskCameraCropFactor &entry) const
{
    std::lock_guard guard(FLock);
    if (index < 0 || index >= int(FEntries.size()))
        return false;
    entry = FEntries[size_t(index)];
    return true;
}

int TVuskCameraCropFactors::GetCount() const
{
    std::lock_guard guard(FLock);
    return int(FEntries.size());
}

bool TVuskCameraCropFactors::HasUserFactors() const
{
    std::lock_guard guard(FLock);
    return std::any_of(FEntries.begin(), FEntries.end(), [](const auto &entry) { return entry.User; });
}

int TVuskCameraCropFactors::CountValid() const
{
    std::lock_guard guard(FLock);
    return int(std::count_if(FEntries.begin(), FEntries.end(), [](const auto &entry) { return entry.Factor > 0.1; }));
}

void TVuskCameraCropFactors::Assign(const TVuskCameraCropFactors &other)
{
    if (&other == this)
        return;
    std::vector<TVuskCameraCropFactor> entries = other.Snapshot();
    std::lock_guard guard(FLock);
    FEntries = std::move(entries);
}

bool TVuskCameraCropFactors::Equals(const TVuskCameraCropFactors &other) const
{
    const std::vector<TVuskCameraCropFactor> mine = Snapshot();
    const std::vector<TVuskCameraCropFactor> theirs = other.Snapshot();
    const auto valid = [](const TVuskCameraCropFactor &entry) { return entry.Factor > 0.1; };
    if (std::count_if(mine.begin(), mine.end(), valid) != std::count_if(theirs.begin(), theirs.end(), valid))
        return false;
    for (const TVuskCameraCropFactor &entry : mine) {
        if (!valid(entry))
            continue;
        const auto it = std::lower_bound(theirs.begin(), theirs.end(), entry.Name, KeyLess);
        if (it == theirs.end() || CompareKeys(it->Name, entry.Name) != 0 || std::abs(it->Factor - entry.Factor) > 0.001)
            return false;
    }
    return true;
}

TVuskCameraCropFactors &GCropFactors()
{
    static TVuskCameraCropFactors factors;
    return factors;
}
