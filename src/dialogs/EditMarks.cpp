// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/EditMarks.h"

#include "foundation/Numbers.h"
#include "foundation/Variant.h"
#include "imagedata/ImageData.h"

#include <QUrl>

// Decides, apart from the widgets, whether a field's text differs from its original value, how a
// marked tab is captioned and which URL a contact text may open.
bool IsFieldTextChanged(TimageData &record, int fieldId, const QString &controlText)
{
    const QString text = record.AdjustString(fieldId, controlText);
    const TVariant original = record.GetItemOriginalValue(fieldId);
    // A field absent from the file reads as null; an empty box leaves it so.
    if (text.isEmpty() && original.IsNull())
        return false;
    return !SameVariantValue(TVariant(text), original, 0);
}

QString MarkedTabCaption(const QString &caption, bool marked)
{
    return marked ? QLatin1Char('*') + caption : caption;
}

QUrl HyperlinkTarget(const QString &text, bool email)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url;
    if (email)
        url = QUrl(trimmed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? trimmed
                                                                                     : QStringLiteral("mailto:") + trimmed);
    else
        url = QUrl::fromUserInput(trimmed);
    const QString scheme = url.scheme().toLower();
    const bool allowed = email ? scheme == QLatin1String("mailto")
                               : scheme == QLatin1String("http") || scheme == QLatin1String("https");
    return url.isValid() && allowed ? url : QUrl();
}
