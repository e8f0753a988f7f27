// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/LanguageTexts.h"

#include "foundation/Strings.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QDir>
#include <QFileInfo>

// Ties the names of menus, panes and controls to numbered texts, turns such rows into strings and
// keeps the Alt letters of the menu bar apart. The table is built once, on the first call, and
// holds only numbers and literals; ComposeText looks the texts up each time it runs, so composing
// the same rows again after a language change gives the new wording. FreeMenuMnemonic works on a
// finished caption and shares its set of taken keys with the caller, so captions passed earlier
// keep their letters and later ones give way.
const std::vector<TCaptionRow> &CaptionTable()
{
    // The window's menus, submenus, panes and the controls of the panes.
    // Menu items and toolbar buttons of a command are its action here, so
    // they have no rows of their own.
    static const std::vector<TCaptionRow> rows = {
        {"subFilesfavorites", {}, {{177}}},
        {"subMapType1", {{T2(163)}}, {{T2(164)}}},
        {"subMapType2", {{T2(163)}}, {{T2(164)}}},
        {"subMapShowFocusedDirection", {{T2(406)}}, {}},
        {"subMapShowDirections", {{T2(396)}}, {}},
        {"subMapShowFavorites1", {{98}}, {}},
        {"subMapShowFavorites2", {{98}}, {}},
        {"lblMapFavorites", {{913}, {TextColon}}, {}},
        {"lblMapSerach", {{100}, {TextColon}}, {}},
        {"lblMapCoordinates", {{99}, {TextColon}}, {}},
        {"subFilesSort", {{244}}, {}},
        {"subImagesRating", {{1135}}, {}},
        {"subImageDataTemplates2", {{T2(275)}}, {{T2(276)}}},
        {"subImagesIptcCoding", {{T2(301)}}, {{T2(302)}}},
        {"mnuFile", {{94}}, {}},
        {"mnuImages", {{176}}, {}},
        {"mnuMap", {{96}}, {}},
        {"mnuSearchAndFilter", {{1163}}, {}},
        {"mnuViewPopup", {{101}}, {}},
        {"mnuHelp", {{97}}, {}},
        {"subLanguage", {{257}}, {}},
        {"subFilesFilterFiletype", {{1071}}, {}},
        {"subFilesFilterFiletype1", {{1071}}, {}},
        {"subFilesFilterRating", {{1135}}, {}},
        {"subFilesFilterRating1", {{1135}}, {}},
        {"subFilesFilterTemplates", {{300}}, {}},
        {"subFilesFilterTemplates1", {{300}}, {}},
        {"subFilesFilter2", {{319}}, {}},
        {"subSearchTemplates2", {{300}}, {}},
        {"coTracksMaxZoomLevel", {}, {{906}}},
        {"subTracksSortOrder", {{928}}, {{929}}},
        {"btnMapFavoritesEdit", {{54}, {TextEllipsis}}, {{55}}},
        {"btnMapSearch", {{100}}, {}},
        {"subImageInfoViewFields", {{1212}}, {}},
        {"subImageInfoViewFields2", {{1212}}, {}},
        {"subImageInfoViewGrouping", {{1213}}, {}},
        {"subImageInfoViewGrouping2", {{1213}}, {}},
        {"subImageInfoViewTagID", {{1205}}, {}},
        {"subImageInfoViewTagID2", {{1205}}, {}},
        {"subImageInfoViewCoordinateFormat", {{1206}}, {}},
        {"subImageInfoViewCoordinateFormat2", {{1206}}, {}},
        {"subImageInfoViewShowErrorsAndWarnings2", {{1209}}, {}},
        {"lblChangedInfo", {{759}}, {}},
        {"subTBFilesViewMode", {{T2(349)}}, {}},
        {"subTBFilesSearch", {{T2(351)}}, {}},
        {"subTBFilesFilter", {{T2(352)}}, {}},
        {"acImageDataShowFiltered", {}, {{T2(292)}, {0, "\r\n\r\n"}, {T2(291)}}},
        {"subImageDataShow2", {{T2(292)}}, {}},
        {"mnuPreview", {{1183}}, {}},
        {"mnuMapView", {{1184}}, {}},
        {"mnuTracks", {{1185}}, {}},
        {"mnuImageInfo", {{1186}}, {}},
        {"subViewFiles", {{1182}}, {}},
        {"aqdockPreview", {{1183}}, {}},
        {"aqdockMap", {{1184}}, {}},
        {"aqdockTracks", {{1185}}, {}},
        {"aqdockMetadata", {{1186}}, {}},
    };
    return rows;
}

// Parts are joined without a separator: {54} and TextEllipsis give text 54 followed directly by
// "...". An empty list gives an empty string.
QString ComposeText(const std::vector<TTextPart> &parts)
{
    QString text;
    for (const TTextPart &part : parts) {
        // The literal is tested first, so the Id of a part such as {0, "\r\n\r\n"} is never looked
        // up. The two negative markers must likewise be caught before the numbered look-up.
        if (part.Literal)
            text += QString::fromUtf8(part.Literal);
        else if (part.Id == TextEllipsis)
            text += QStringLiteral("...");
        else if (part.Id == TextColon)
            text += GetUiText(909);
        else
            text += NumberedUiText(part.Id);
    }
    return text;
}

// The first loop strips the single "&" and notes where it stood, the second looks for another
// letter if that one is taken. With "Alt+V" taken, "&View" becomes "V&iew" and "Alt+I" joins the
// set.
QString FreeMenuMnemonic(const QString &caption, QSet<QString> &taken)
{
    // The key sequence text is the same for both cases of a letter, so "v" and "V" count as one
    // key.
    const auto keyOf = [](QChar letter) { return QKeySequence::mnemonic(QLatin1Char('&') + QString(letter)).toString(); };
    QString plain;
    int marked = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            if (caption[i + 1] == QLatin1Char('&')) {
                // A doubled "&" stays doubled, because the result is a caption again and a single
                // one would turn into a marker.
                plain += QLatin1String("&&");
                ++i;
                continue;
            }
            // The length so far is the index the marked letter will get in plain: "F&ile" gives 1.
            // With several markers the last one counts.
            marked = int(plain.size());
            continue;
        }
        plain += caption[i];
    }
    if (marked < 0)
        return caption;
    if (!taken.contains(keyOf(plain[marked]))) {
        taken.insert(keyOf(plain[marked]));
        return caption;
    }
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain[i] == QLatin1Char('&')) { // a doubled "&" stays text
            ++i;
            continue;
        }
        // Spaces and punctuation are passed over; digits qualify as well as letters.
        if (!plain[i].isLetterOrNumber() || taken.contains(keyOf(plain[i])))
            continue;
        taken.insert(keyOf(plain[i]));
        return plain.left(i) + QLatin1Char('&') + plain.mid(i);
    }
    // Nothing is added to the set here, as the caption ends up without a key.
    return plain;
}
