// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ArchiveEntries.h"

#include "foundation/Translation.h"

// Judges and tidies archive entry names purely as text, without looking at the disk; backslashes
// become slashes on a copy first, so both kinds of separator meet the same tests.
QString ArchiveEntryNameProblem(const QString &name)
{
    const QString path = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path[1] == QLatin1Char(':')))
        return GetText("an absolute name");
    // Whole parts are compared, so "a..b" passes while "a/../b" and "a\..\b" do not.
    if (path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return GetText("a \"..\" part");
    return {};
}

QString ArchiveEntryLinkProblem()
{
    return GetText("a symbolic link");
}

QString NormalizeArchiveEntryName(const QString &name)
{
    QStringList parts;
    for (const QString &part : QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        if (!part.isEmpty() && part != QLatin1String("."))
            parts << part;
    return parts.join(QLatin1Char('/'));
}
