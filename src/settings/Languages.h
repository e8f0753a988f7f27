// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// A user-interface language: installed (a subfolder of the "locale" folder,
// named by its code, with "info.txt" and "flag.bmp") or offered as a
// language pack. Its display name comes from a fixed table of codes in the
// current user-interface language.
class TLanguage {
public:
    // An installed language.
    explicit TLanguage(const QString &folder);
    // An offered language pack; the flag is copied.
    TLanguage(bool isNew, const QByteArray &version, const QString &name, const QByteArray &code, double packDate,
              const QImage &flag);

    [[nodiscard]] QString GetName() const { return Name; }
    // The table's name of the code ("unknown", untranslated, for any other code).
    [[nodiscard]] QString GetTranslatedName() const;
    // The name in the language itself, leaving the current language alone.
    [[nodiscard]] QString GetNativeName() const;
    void UpdateName() { Name = GetTranslatedName(); }

    QImage Flag; // the bitmap's bottom-left colour is transparent
    QByteArray Code;
    QByteArray Version;
    QString Name;
    double PackDate = 0;
    bool IsNew = false;
};

// The installed languages, sorted by code ignoring case.
class TLanguages {
public:
    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] TLanguage *GetItem(int index) const;
    [[nodiscard]] int IndexOfCode(const QByteArray &code) const;
    void LoadFromDir(const QString &folder);
    void UpdateNames();

private:
    std::vector<std::unique_ptr<TLanguage>> FItems;
};
