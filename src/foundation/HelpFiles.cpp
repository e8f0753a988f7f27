// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/HelpFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// Picks the help page for a language by trying file names from the most to the least specific, and
// turns the chosen file and a context number into the URL to open.
QString FindHelpFile(const QString &programFolder, const QByteArray &language)
{
    const QDir help(QDir(programFolder).filePath(QStringLiteral("help")));
    const QString code = QString::fromLatin1(language.left(2)).toLower();
    // Tried in order, the first existing file wins; "NL-be" gives "-nl", then "-en", then no
    // suffix. An empty language adds no suffix of its own.
    QStringList suffixes;
    if (!code.isEmpty())
        suffixes << QLatin1Char('-') + code;
    suffixes << QStringLiteral("-en") << QString();
    for (const QString &suffix : std::as_const(suffixes)) {
        const QString file = help.filePath(QStringLiteral("Lodestamp%1.html").arg(suffix));
        if (QFileInfo(file).isFile())
            return file;
    }
    const QStringList pages = help.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    return pages.isEmpty() ? QString() : help.filePath(pages.first());
}

QUrl HelpUrl(const QString &helpFile, int context)
{
    QUrl url = QUrl::fromLocalFile(helpFile);
    // The contents page gets no fragment; context 3000 ends the URL in "#3000".
    if (context != HelpContents)
        url.setFragment(QString::number(context));
    return url;
}
