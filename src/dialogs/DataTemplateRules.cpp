// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DataTemplateRules.h"

#include "foundation/Tokenizer.h"
#include "imagedata/ImageDataFields.h"

#include <QDir>
#include <QFileInfo>

// Maps template names to ".xmp" paths and back, finds free names and turns chosen field ids into a
// bit set. TemplatePath makes every name safe again, even one that CleanTemplateName has already
// treated.
QString TemplateFolder(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("templates"));
}

QString TemplatePath(const QString &templateFolder, const QString &name)
{
    return QDir(templateFolder).filePath(MakeSafeFileName(name) + QStringLiteral(".xmp"));
}

QStringList ListTemplates(const QString &templateFolder)
{
    QStringList names;
    const QFileInfoList files =
        QDir(templateFolder).entryInfoList({QStringLiteral("*.xmp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files)
        names.append(file.completeBaseName());
    return names;
}

QString NewTemplateName(const QString &noname, const QStringList &existing)
{
    if (!existing.contains(noname, Qt::CaseInsensitive))
        return noname;
    // The bare name counts as the first, so numbering starts at 2. It ends because the existing
    // list is finite.
    for (int number = 2;; ++number) {
        const QString name = QStringLiteral("%1_%2").arg(noname).arg(number);
        if (!existing.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

std::bitset<64> TemplateFieldSet(const std::vector<int> &selectedFields)
{
    std::bitset<64> fields;
    // Ids outside 0 to 63 are skipped, since std::bitset::set throws for a position beyond its
    // size.
    for (const int id : selectedFields)
        if (id >= 0 && id < 64)
            fields.set(size_t(id));
    if (fields.test(fiCountry))
        fields.set(fiCountryCode);
    return fields;
}

QString CleanTemplateName(const QString &answer)
{
    return MakeSafeFileName(answer.trimmed());
}
