// SPDX-License-Identifier: GPL-3.0-or-later
#include "GpsBabel.h"

// Keeps an ordered list of track formats and looks entries up by file extension or format name,
// ignoring ASCII case. An extension can belong to several entries: a caller takes the first match
// and then steps on from it until null. The list owns its entries, and pointers handed out stay
// valid while it grows.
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
    // A match on either key reuses the entry: "TRL" with a new format name rewrites the entry
    // stored as "trl" instead of adding a second one.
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
    // Only the searched text loses its dot, so ".trl" and "TRL" both find an entry stored as
    // "trl".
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
    // The entry is located by address and the search goes on behind it, so the same entry is not
    // returned twice.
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
