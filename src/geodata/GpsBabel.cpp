// SPDX-License-Identifier: GPL-3.0-or-later
#include "GpsBabel.h"

#include "foundation/ConsoleRunner.h"

#include <QHash>
#include <QMutex>

TGpsBabelItems *GpsBabelItems = nullptr;

namespace {

bool SameAscii(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray WithoutDot(const QByteArray &extension)
{
    return extension.startsWith('.') ? extension.mid(1) : extension;
}

} // namespace

void TGpsBabelItems::AddDefaults()
{
    AddOrUpdate(QStringLiteral("Holux M-241"), "trl", {}, "gnav_trl");
    AddOrUpdate(QStringLiteral("MTK-Chipset (iBlue 747 etc.)"), "bin", "-x height,wgs84tomsl", "mtk-bin");
    AddOrUpdate(QStringLiteral("Suunto Trek Manager"), "sdf", {}, "stmsdf");
}

TGpsBabelItem *TGpsBabelItems::AddOrUpdate(const QString &caption, const QByteArray &extension,
                                           const QByteArray &options, const QByteArray &formatName)
{
    TGpsBabelItem *item = FindByExtensionOrFormat(extension, formatName);
    if (item) {
        // An update keeps the extension as given: comparisons ignore case anyway.
        item->Extension = extension;
    } else {
        FItems.push_back(std::make_unique<TGpsBabelItem>());
        item = FItems.back().get();
        item->Extension = extension.toLower();
    }
    item->Caption = caption;
    item->FormatName = formatName;
    item->Options = options;
    return item;
}

TGpsBabelItem *TGpsBabelItems::FindFrom(size_t start, const QByteArray &extension) const
{
    const QByteArray wanted = WithoutDot(extension);
    for (size_t i = start; i < FItems.size(); ++i)
        if (SameAscii(FItems[i]->Extension, wanted))
            return FItems[i].get();
    return nullptr;
}

TGpsBabelItem *TGpsBabelItems::FindByExtension(const QByteArray &extension) const
{
    return FindFrom(0, extension);
}

TGpsBabelItem *TGpsBabelItems::FindNextByExtension(const QByteArray &extension, const TGpsBabelItem *item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return FindFrom(i + 1, extension);
    return nullptr;
}

TGpsBabelItem *TGpsBabelItems::FindByExtensionOrFormat(const QByteArray &extension,
                                                       const QByteArray &formatName) const
{
    for (const auto &item : FItems)
        if (SameAscii(item->Extension, extension) || SameAscii(item->FormatName, formatName))
            return item.get();
    return nullptr;
}

TGpsBabelItem *TGpsBabelItems::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

QList<QByteArray> GetGpsBabelInputFormats(const QByteArray &gpsBabelPath)
{
    static QMutex lock;
    static QHash<QByteArray, QList<QByteArray>> known;
    QMutexLocker locker(&lock);
    const auto found = known.constFind(gpsBabelPath);
    if (found != known.constEnd())
        return *found;

    QByteArray output, errors;
    quint32 exitCode = 0;
    QList<QByteArray> formats;
    // "-^3" lists one format per line, tab-separated: kind, access modes
    // (read and write for waypoints, tracks and routes: "--rw--"), name,
    // extension, description.
    if (ExecConsole(gpsBabelPath, QList<QByteArray>{"-^3"}, output, errors, exitCode) && exitCode == 0) {
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> columns = line.split('\t');
            if (columns.size() >= 3 && columns[0] == "file" && columns[1].contains('r'))
                formats.append(columns[2]);
        }
    }
    if (!formats.isEmpty())
        known.insert(gpsBabelPath, formats);
    return formats;
}

bool IsGpsBabelItemAvailable(const TGpsBabelItem &item, const QByteArray &gpsBabelPath, QString &error)
{
    error.clear();
    const QList<QByteArray> formats = GetGpsBabelInputFormats(gpsBabelPath);
    if (formats.isEmpty()) {
        error = QStringLiteral("GPSBabel (%1) could not be run.").arg(QString::fromLocal8Bit(gpsBabelPath));
        return false;
    }
    for (const QByteArray &format : formats)
        if (SameAscii(format, item.FormatName))
            return true;
    error = QStringLiteral("The installed GPSBabel does not know the format \"%1\" of \"%2\".")
                .arg(QString::fromLatin1(item.FormatName), item.Caption);
    return false;
}
