// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalogue of track formats read through GPSBabel: which file extensions
// are converted with which GPSBabel input format and extra arguments.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TGpsBabelItem {
public:
    QString Caption;
    QByteArray Extension; // without the dot
    QByteArray FormatName;
    QByteArray Options;
};

class TGpsBabelItems {
public:
    // The built-in entries (Holux, MTK, Suunto), in that order.
    void AddDefaults();
    // Updates the first entry with the extension or the format name, else
    // appends one with the extension in lower case.
    TGpsBabelItem *AddOrUpdate(const QString &caption, const QByteArray &extension, const QByteArray &options,
                               const QByteArray &formatName);
    // One leading "." of the extension is ignored; ASCII case is ignored.
    [[nodiscard]] TGpsBabelItem *FindByExtension(const QByteArray &extension) const;
    // Null after the last entry with the extension and for an entry that is
    // not in the catalogue.
    [[nodiscard]] TGpsBabelItem *FindNextByExtension(const QByteArray &extension, const TGpsBabelItem *item) const;
    [[nodiscard]] TGpsBabelItem *FindByExtensionOrFormat(const QByteArray &extension,
                                                         const QByteArray &formatName) const;
    [[nodiscard]] int GetCount() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TGpsBabelItem *GetItem(int index) const;
    void AfterLoad() {}

private:
    [[nodiscard]] TGpsBabelItem *FindFrom(size_t start, const QByteArray &extension) const;
    std::vector<std::unique_ptr<TGpsBabelItem>> FItems;
};

// Published by the main window; null until then.
extern TGpsBabelItems *GpsBabelItems;
