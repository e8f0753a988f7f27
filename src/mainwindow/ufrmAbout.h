// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The About box: name, version, edition and the credits for the components
// this build is made of.

#include "foundation/Translation.h"
#include "settings/Settings.h"

#include <QDialog>
#include <QString>
#include <QStringList>

struct TCredit {
    QString Name;
    QString Use;
    QString Url;
};

// Whom the credits thank for the components and for testing and documentation.
inline constexpr char AboutComponentsCredit[] = "The Debian maintainers";
inline constexpr char AboutTestingCredit[] = "The Lodestamp testers";

// The outside components a Lodestamp build uses.
[[nodiscard]] QList<TCredit> AboutCredits();
// The product page in the UI language: German for a code containing "DE".
[[nodiscard]] QString AboutProductLink(const QString &languageCode);
// UI text 90 and the program's name, with the edition's suffix.
[[nodiscard]] QString AboutCaption(int edition);
// The program's name, version and build.
[[nodiscard]] QString AboutVersionLine();
// The translators of the language packs, "Name (Language); ..." in a fixed
// order of languages. A pack names its translators as the translation of
// "translator-credits"; languages without a pack or without names are left
// out.
[[nodiscard]] QString AboutTranslators();

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *owner, int edition = GEdition,
                       const QString &languageCode = QString::fromLatin1(GetCurrentLanguage()));
};
