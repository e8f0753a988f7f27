// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed table of countries: ISO 3166 codes and names in a chosen
// user-interface language. The table never changes once built.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TCountry {
public:
    QByteArray Code;  // alpha-2, upper case; empty for the rows that have none
    QByteArray Code3; // alpha-3, or the IPTC code of a place that is no ISO country
    QString Name;
};

class TCountries {
public:
    // Names in the given language; an empty code means the current one. The
    // process-wide language is never switched, so texts fetched meanwhile by
    // others stay in theirs.
    explicit TCountries(const QByteArray &language = {});

    [[nodiscard]] int GetCount() const { return static_cast<int>(FItems.size()); }
    // Null outside 0..GetCount()-1.
    [[nodiscard]] const TCountry *GetItem(int index) const;
    // Searches ignore case and stop at the first match; -1 when none.
    [[nodiscard]] int IndexOfCode(const QByteArray &code) const;
    [[nodiscard]] int IndexOfCode3(const QByteArray &code3) const;
    [[nodiscard]] int IndexOfName(const QString &name) const;
    // Empty when no row has the alpha-2 code.
    [[nodiscard]] QByteArray GetCode3(const QByteArray &code) const;

private:
    std::vector<TCountry> FItems;
};
