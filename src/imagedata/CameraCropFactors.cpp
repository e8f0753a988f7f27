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

// A factor of the table file: '.' first, then the user's decimal separator.
bool ParseFactor(const QByteArray &text, double &factor)
{
    bool ok = false;
    factor = text.toDouble(&ok);
    // The plain reading with '.' comes first, so a file written with points loads the same under
    // any user setting. Zero passes here, a negative number does not.
    if (ok && factor >= 0)
        return true;
    const QChar separator = platform::userFormatSettings().decimalSeparator;
    // A second reading helps only if the user's separator differs and the text holds no point.
    // With ',' as separator "1,5" becomes "1.5", while "1.234,5" is refused rather than guessed
    // at.
    if (separator == u'.' || text.contains('.'))
        return false;
    QByteArray normalised = text;
    normalised.replace(QString(separator).toLatin1(), ".");
    factor = normalised.toDouble(&ok);
    return ok && factor >= 0;
}

// An entry with factor 0 can stand in the table, but it does not count as a usable factor.
bool IsValid(const TVuskCameraCropFactorData &entry) { return entry.Factor > 0.1; }

} // namespace

bool TVuskCameraCropFactorData::IsModified() const { return std::abs(Factor - LoadedFactor) > 0.001; }

TVuskCameraCropFactor *TVuskCameraCropFactors::At(int index) const
{
    // The cast holds because SetFactor and Assign, which fill the list, add this entry type. The
    // caller must hold FLock and check the result for null.
    return static_cast<TVuskCameraCropFactor *>(FEntries.GetItem(index));
}

// The pointer may be used only while FLock is held, since Assign destroys the entries.
TVuskCameraCropFactor *TVuskCameraCropFactors::Find(const QByteArray &key) const { return At(FEntries.IndexOf(key)); }

std::vector<TVuskCameraCropFactorData> TVuskCameraCropFactors::Snapshot() const
{
    // The lock is taken here and std::mutex is not recursive, so a method already holding FLock
    // must not call this.
    std::lock_guard guard(FLock);
    std::vector<TVuskCameraCropFactorData> entries;
    for (int i = 0; i < FEntries.GetCount(); ++i)
        entries.push_back(At(i)->Data());
    return entries;
}

void TVuskCameraCropFactors::SetFactor(const QByteArray &key, bool user, double factor)
{
    std::lock_guard guard(FLock);
    TVuskCameraCropFactor *entry = Find(key);
    if (!entry) {
        // A new entry takes the factor as its loaded one too, so a user factor for a camera
        // missing from the table does not show as modified.
        FEntries.Add(std::make_unique<TVuskCameraCropFactor>(key, factor, user));
    } else if (user) {
        // LoadedFactor stays untouched, so the table's value can come back: with 1.5 loaded and
        // 1.6 set, Factor is 1.6 until the reset to 1.5.
        entry->Factor = factor;
        entry->User = true;
    } else if (entry->User) {
        // Taking back a user factor returns to the table's value; otherwise
        // the first definition in the table file wins.
        entry->User = false;
        entry->Factor = entry->LoadedFactor;
    }
}

void TVuskCameraCropFactors::SetEditedFactor(const QByteArray &key, double factor)
{
    std::lock_guard guard(FLock);
    if (TVuskCameraCropFactor *entry = Find(key))
        entry->Factor = factor;
}

void TVuskCameraCropFactors::ResetFactor(const QByteArray &key)
{
    std::lock_guard guard(FLock);
    if (TVuskCameraCropFactor *entry = Find(key)) {
        entry->Factor = entry->LoadedFactor;
        entry->User = false;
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
    // Pairs are replaced before single returns, otherwise each pair would give two breaks.
    unified.replace("\r\n", "\n");
    unified.replace('\r', '\n');
    for (const QByteArray &line : unified.split('\n')) {
        // The first '=' divides the line, so in "A=B=1.5" the value is "B=1.5", which is no
        // number, and the line is skipped.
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
    // The table must be loaded before this. Loaded afterwards, its lines would reach SetFactor
    // without the user flag and take the user's factors back.
    QStringList keys;
    ini.ReadSection(section, keys);
    for (const QString &key : keys)
        SetFactor(key.toUtf8(), true, ini.ReadFloat(section, key, 1.0));
}

void TVuskCameraCropFactors::SaveToIni(platform::IniFile &ini, const QString &section) const
{
    const std::vector<TVuskCameraCropFactorData> entries = Snapshot();
    // Erasing first drops the keys of factors the user has since taken back.
    ini.EraseSection(section);
    for (const TVuskCameraCropFactorData &entry : entries) {
        if (entry.User && entry.Factor > 0.1)
            ini.WriteFloat(section, QString::fromUtf8(entry.Name), entry.Factor);
    }
}

int TVuskCameraCropFactors::GetFocalLength35mm(const QByteArray &make, const QByteArray &model,
                                               double focalLength) const
{
    // Trimming keeps the key free of a stray blank when make or model is empty.
    const QByteArray key = (make + ' ' + model).trimmed();
    std::lock_guard guard(FLock);
    const TVuskCameraCropFactor *entry = Find(key);
    // With factor 1.5 a 50 mm lens gives 75.
    return entry ? int(platform::delphiRound(entry->Factor * focalLength)) : 0;
}

bool TVuskCameraCropFactors::FindFactor(const QByteArray &key, TVuskCameraCropFactorData &entry) const
{
    std::lock_guard guard(FLock);
    const TVuskCameraCropFactor *found = Find(key);
    if (found)
        entry = found->Data();
    return found != nullptr;
}

int TVuskCameraCropFactors::IndexOf(const QByteArray &key) const
{
    std::lock_guard guard(FLock);
    return FEntries.IndexOf(key);
}

bool TVuskCameraCropFactors::GetFactor(int index, TVuskCameraCropFactorData &entry) const
{
    std::lock_guard guard(FLock);
    const TVuskCameraCropFactor *found = At(index);
    if (found)
        entry = found->Data();
    return found != nullptr;
}

bool TVuskCameraCropFactors::HasUserFactors() const
{
    const std::vector<TVuskCameraCropFactorData> entries = Snapshot();
    return std::any_of(entries.begin(), entries.end(), [](const auto &entry) { return entry.User; });
}

int TVuskCameraCropFactors::CountValid() const
{
    const std::vector<TVuskCameraCropFactorData> entries = Snapshot();
    return int(std::count_if(entries.begin(), entries.end(), IsValid));
}

void TVuskCameraCropFactors::Assign(const TVuskCameraCropFactors &other)
{
    if (&other == this)
        return;
    // The other table's lock is released before this one's is taken, so two tables assigned to
    // each other at once cannot deadlock.
    const std::vector<TVuskCameraCropFactorData> entries = other.Snapshot();
    std::lock_guard guard(FLock);
    FEntries.Clear();
    for (const TVuskCameraCropFactorData &data : entries) {
        // The constructor sets both factors to the loaded one, then the current factor is put over
        // it, which keeps an edit visible to IsModified.
        auto entry = std::make_unique<TVuskCameraCropFactor>(data.Name, data.LoadedFactor, data.User);
        entry->Factor = data.Factor;
        FEntries.Add(std::move(entry));
    }
}

bool TVuskCameraCropFactors::Equals(const TVuskCameraCropFactors &other) const
{
    // With equal counts, looking up this table's valid entries in the other is enough. User flags
    // and loaded factors play no part.
    if (CountValid() != other.CountValid())
        return false;
    for (const TVuskCameraCropFactorData &entry : Snapshot()) {
        if (!IsValid(entry))
            continue;
        TVuskCameraCropFactorData match;
        if (!other.FindFactor(entry.Name, match) || std::abs(match.Factor - entry.Factor) > 0.001)
            return false;
    }
    return true;
}

TVuskCameraCropFactors &GCropFactors()
{
    static TVuskCameraCropFactors factors;
    return factors;
}
