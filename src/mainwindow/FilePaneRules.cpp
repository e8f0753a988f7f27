// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FilePaneRules.h"

#include "foundation/ui/WindowRoutines.h"

#include "foundation/FileRoutines.h"
#include "foundation/Translation.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The extension as the format groups know it: without the dot, at most 10
// characters.
QByteArray ListExtension(const QString &fileName)
{
    // Only the part after the last dot counts, so "photo.tar.gz" gives "gz". A name without a dot
    // and a name ending in one both give an empty result, which IsFileAdmitted refuses.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return fileName.mid(dot + 1).left(10).toLatin1();
}

// Cuts the last extension together with its dot, leaving any folders in front untouched:
// "/p/a.tar.gz" becomes "/p/a.tar".
QString WithoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // An empty suffix has two causes. "name" has no dot and stays whole, while "name." ends in one
    // and loses just that dot, because the suffix length is 0 and the extra 1 stands for the dot.
    return suffix.isEmpty() && !path.endsWith(QLatin1Char('.')) ? path : path.left(path.size() - suffix.size() - 1);
}

// The companion of the image with that extension, in whatever letter case it
// lies on disk; empty when there is none.
QString FindCompanion(const QString &imagePath, const QString &extension)
{
    // The candidate carries the extension as the caller spelled it. GetFileNameAsOnDisk turns it
    // into the spelling found on disk, and the existence check then decides whether there is a
    // companion at all.
    const QString candidate = WithoutExtension(imagePath) + extension;
    const QString onDisk = GetFileNameAsOnDisk(candidate);
    return QFileInfo::exists(onDisk) ? onDisk : QString();
}

bool IsTextKind(int fieldId)
{
    // The range check comes first so that GetFieldValueKind is asked about real fields only. A
    // sort tag outside the range therefore counts as not being text.
    if (fieldId < ImageDataFieldFirst || fieldId > ImageDataFieldLast)
        return false;
    const TImageDataValueKind kind = GetFieldValueKind(fieldId);
    return kind == TImageDataValueKind::Text || kind == TImageDataValueKind::MultiLineText ||
           kind == TImageDataValueKind::LineList;
}

// Reduces a comparison result or a difference to -1, 0 or 1. QString::compare promises only the
// sign of its result, so this gives CompareFileItems one uniform value to return and to negate.
int Sign(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// A null value and one that cannot be read as a number both become 0, so images without the field
// sort together with those whose value really is 0.
double NumberOf(const TVariant &value)
{
    if (value.IsNull())
        return 0;
    return value.ToNumber().value_or(0);
}

} // namespace

bool IsFileAdmitted(const QString &fileName, const TFileFormatGroups &groups,
                    const std::function<bool(const QString &crwPath)> &crwBeside)
{
    const QByteArray extension = ListExtension(fileName);
    if (extension.isEmpty() || !groups.ContainsExtension(extension, true))
        return false;
    // The CRW question is asked only for THM files that already passed the format groups. With an
    // empty crwBeside the THM is admitted on its extension alone.
    if (extension.toUpper() == "THM" && crwBeside && crwBeside(WithoutExtension(fileName) + QStringLiteral(".crw")))
        return false;
    return true;
}

TRect FitRectCentered(const TRect &bounds, const TRect &source)
{
    // The source is scaled to the full width first. If the height that follows would exceed the
    // bounds, the height is filled instead. In bounds of 120x120, a 160x120 source gives 120x90
    // with its top at 15, and a 120x160 source gives 90x120 with its left at 15.
    const int32_t bw = bounds.Right - bounds.Left;
    const int32_t bh = bounds.Bottom - bounds.Top;
    const int32_t sw = source.Right - source.Left;
    const int32_t sh = source.Bottom - source.Top;
    // An empty source has no proportions and would divide by zero, so the bounds are returned as
    // they are.
    if (sw <= 0 || sh <= 0)
        return bounds;
    int32_t width;
    int32_t height;
    if (double(bw) / sw * sh > bh) {
        height = bh;
        width = int32_t(std::trunc(double(bh) / sh * sw));
    } else {
        width = bw;
        height = int32_t(std::trunc(double(bw) / sw * sh));
    }
    const int32_t left = bounds.Left + (bw - width) / 2;
    const int32_t top = bounds.Top + (bh - height) / 2;
    return {left, top, left + width, top + height};
}

QString ShortenThumbnailCaption(const QString &caption, int cellWidth,
                                const std::function<int(const QString &)> &textWidth)
{
    // A caption of up to 6 characters would consist of the tail alone, so there is nothing to
    // shorten.
    if (textWidth(caption) < cellWidth - 35 || caption.size() <= 6)
        return caption;
    const QString tail = caption.right(6);
    QString head = caption.left(caption.size() - 6);
    bool dropped = false;
    const QString dots = QStringLiteral("...");
    // The loop measures with the dots already included. In a cell of 120 a caption 90 wide passes
    // the first test, since 90 is not below 85, but if it still measures at most 110 with the
    // dots, nothing is dropped and the caption is returned whole, without dots.
    while (!head.isEmpty() && textWidth(head + tail + dots) > cellWidth - 10) {
        head.chop(1);
        dropped = true;
    }
    return dropped ? head + dots + tail : caption;
}

QString ShortenWithEllipsis(const QString &text, int maxWidth, const std::function<int(const QString &)> &textWidth)
{
    if (textWidth(text) <= maxWidth)
        return text;
    const QString dots = QStringLiteral("...");
    QString head = text;
    // The dots are part of each measurement, so the result stays narrower than maxWidth as long as
    // a character is left. In a very narrow space the head runs out and only "..." remains.
    while (!head.isEmpty() && textWidth(head + dots) >= maxWidth)
        head.chop(1);
    return head + dots;
}

QString ShortenPath(const QString &path, int maxWidth, const std::function<int(const QString &)> &textWidth)
{
    if (textWidth(path) <= maxWidth)
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    // With fewer than three parts there is no folder between root and name to leave out, as in
    // "/trip", which splits into "" and "trip". Such a path is cut at its end.
    if (parts.size() < 3)
        return ShortenWithEllipsis(path, maxWidth, textWidth);
    // The first part is the root ("" of an absolute path), the last the
    // name; the folders between go from the left.
    const QString root = parts.takeFirst();
    const QString name = parts.takeLast();
    const QString dots = QStringLiteral("...");
    QString candidate;
    // One more folder goes in each round, and the first candidate that fits wins.
    // "/home/u/2020/trip" is tried as "/.../u/2020/trip", then "/.../2020/trip", then "/.../trip".
    // At least one folder was present, so the candidate is filled when the loop ends.
    while (!parts.isEmpty()) {
        parts.removeFirst();
        QStringList shortened{root, dots};
        shortened << parts << name;
        candidate = shortened.join(QLatin1Char('/'));
        if (textWidth(candidate) <= maxWidth)
            return candidate;
    }
    return ShortenWithEllipsis(candidate, maxWidth, textWidth);
}

QString HintHtml(const QString &hint, const QImage &thumbnail)
{
    if (thumbnail.isNull())
        return PlainToolTip(hint); // names and metadata as they stand, never markup
    // The picture is embedded in the markup as base64 PNG data, so the tool tip needs no file on
    // disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "PNG");
    QString html = QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QLatin1String(png.toBase64()));
    // The single space BuildHintText puts in for a hint without text is trimmed away here, which
    // leaves the picture with no empty line below it.
    if (!hint.trimmed().isEmpty()) {
        // Escaping must come before the line breaks are replaced, otherwise the inserted <br> tags
        // would be escaped too and shown as text.
        QString lines = hint.toHtmlEscaped();
        lines.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        html += QStringLiteral("<br>") + lines;
    }
    return QStringLiteral("<qt>") + html + QStringLiteral("</qt>");
}

int AddressBoxWidth(int toolbarWidth, int othersWidth)
{
    // A toolbar of 800 with other items taking 300 leaves 500. With others at 100 the reserve of
    // 170 applies and leaves 630. A toolbar of 200 would leave 30, so the lower limit of 60 takes
    // over.
    return std::max(60, toolbarWidth - std::max(170, othersWidth));
}

std::optional<int> RatingFromStarClick(QPoint starRowTopLeft, int rowHeight, QPoint click, int currentRating,
                                       int step)
{
    const TRect area{starRowTopLeft.x(), starRowTopLeft.y(), starRowTopLeft.x() + 5 * step,
                     starRowTopLeft.y() + rowHeight};
    // A row height of 0 means that no star row has been drawn, and the click then hits nothing.
    // The check on the step also guards the division below.
    if (rowHeight <= 0 || step <= 0 || !PointInRectInclusive(click, area))
        return std::nullopt;
    // The right edge belongs to the fifth star.
    const int value = std::min((click.x() - area.Left) / step + 1, 5);
    // With a step of 13, a click 26 pixels from the left gives 26 / 13 + 1 = 3. At 65, the right
    // edge, the sum is 6 and is held at 5. A result of 0 means "clear the rating" and differs from
    // the empty result, which means "not on the stars".
    return value == currentRating ? 0 : value;
}

TThumbnailStarRow ThumbnailStarRow(int cellWidth, int rowHeight)
{
    // Inside the caption box's border, with a pixel to spare on either side.
    constexpr int margin = 3;
    // The widest step at which four steps and the last 10-pixel star still fit between the
    // margins. A cell of 120 gives (120 - 6 - 10) / 4 = 26, so a row height of 16 is used as it
    // is, the row is 74 wide and starts at 23. A cell of 60 gives 11, and the row starts at 3.
    const int widest = std::max(0, (cellWidth - 2 * margin - 10) / 4);
    TThumbnailStarRow row;
    row.Step = std::min(std::max(rowHeight, 11), widest);
    row.Left = (cellWidth - row.Width()) / 2;
    return row;
}

QString BuildHintText(const QString &nameLine, const std::vector<THintLine> &lines, bool showThumbnail)
{
    QStringList parts;
    if (!nameLine.isEmpty())
        parts << GetText("Name") + QStringLiteral(": ") + nameLine;
    for (const THintLine &line : lines)
        parts << line.Caption + QStringLiteral(": ") + line.Text;
    QString text = parts.join(QStringLiteral("\r\n"));
    // HintText's caller shows no tip for an empty text, so a single space keeps a hint alive that
    // consists of the thumbnail only.
    if (text.isEmpty() && showThumbnail)
        text = QStringLiteral(" ");
    return text;
}

std::vector<TOverlayPlacement> ThumbnailOverlays(const TOverlayFacts &facts)
{
    std::vector<TOverlayPlacement> icons;
    int x = 2;
    if (facts.HasPosition) {
        // A direction is looked at only when there is a position, and a destination only when
        // there is a direction. A destination without a direction therefore shows the plain
        // position icon.
        const TOverlayIcon kind = !facts.HasDirection   ? TOverlayIcon::Position
                                  : facts.HasDestination ? TOverlayIcon::PositionDirectionDestination
                                                         : TOverlayIcon::PositionDirection;
        icons.push_back({kind, x, false});
        x = 20;
    }
    const bool maveloEdition = facts.Edition == 2;
    if (facts.HasWuroIds && !maveloEdition) {
        icons.push_back({TOverlayIcon::Wuro, x, true});
        x += 18;
    }
    if (facts.HasMaveloIds && maveloEdition)
        icons.push_back({TOverlayIcon::Mavelo, x, true});
    return icons;
}

namespace {

// A pin with its tip at the bottom centre of the 16x16 picture.
void DrawPin(QPainter &p, QPointF head)
{
    // The tip lies 9 below the head's centre and the two curves mirror each other around it. A
    // head at (8, 6) puts the tip at (8, 15), still inside the 16 pixel picture.
    QPainterPath pin;
    pin.moveTo(head.x(), head.y() + 9);
    pin.cubicTo(head.x() - 6, head.y() + 2, head.x() - 5, head.y() - 5, head.x(), head.y() - 5);
    pin.cubicTo(head.x() + 5, head.y() - 5, head.x() + 6, head.y() + 2, head.x(), head.y() + 9);
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(220, 30, 30));
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(head, 1.8, 1.8);
}

// A letter of strokes on a coloured disc, for a community.
void DrawBadgeLetter(QPainter &p, const QColor &disc, const std::vector<QPointF> &strokes)
{
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(strokes.data(), int(strokes.size()));
}

QImage DrawOverlayIcon(TOverlayIcon icon)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case TOverlayIcon::Position:
        DrawPin(p, {8, 6});
        break;
    case TOverlayIcon::PositionDirection:
    case TOverlayIcon::PositionDirectionDestination: {
        // The pin on the left, the view's direction as an arrow to the upper right.
        const bool destination = icon == TOverlayIcon::PositionDirectionDestination;
        p.setPen(QPen(QColor(20, 60, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Without a destination the line runs to the arrow's point at (14, 2). With one it stops
        // at (12, 4), where the ring around (13, 3) takes over.
        p.drawLine(QPointF(6, 8), QPointF(destination ? 12 : 14, destination ? 4 : 2));
        if (destination) {
            // The destination: a ring at the arrow's end.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(13, 3), 2.2, 2.2);
        } else {
            p.drawLine(QPointF(14, 2), QPointF(10, 2.5));
            p.drawLine(QPointF(14, 2), QPointF(13.5, 6));
        }
        // Drawn after the arrow so that the pin covers the start of the line.
        DrawPin(p, {5, 7});
        break;
    }
    case TOverlayIcon::Wuro:
        DrawBadgeLetter(p, QColor(0, 99, 220), {{3.5, 5}, {5.5, 11}, {8, 6.5}, {10.5, 11}, {12.5, 5}});
        break;
    case TOverlayIcon::Mavelo:
        DrawBadgeLetter(p, QColor(255, 0, 132), {{4, 11}, {4, 5}, {8, 9}, {12, 5}, {12, 11}});
        break;
    }
    return image;
}

} // namespace

const QImage &OverlayIconImage(TOverlayIcon icon)
{
    // The enumerator's value is the index into this array, so a new kind of icon needs both the
    // array size and the loop bound raised along with a case in DrawOverlayIcon.
    static const std::array<QImage, 5> images = [] {
        std::array<QImage, 5> all;
        for (int i = 0; i < 5; ++i)
            all[size_t(i)] = DrawOverlayIcon(TOverlayIcon(i));
        return all;
    }();
    return images[size_t(icon)];
}

TListPalette TListPalette::Defaults(bool thumbnails)
{
    // The two sets differ in entries 6, 11, 21 and 24. The empty stars (21 and 24) have the colour
    // of what lies behind them, the caption box in thumbnails and the list background in the
    // report, so that just their edge stands out.
    TListPalette p;
    p.Entry.fill(QColor(Qt::black));
    p.Entry[0] = QColor(255, 255, 255);    // list background
    p.Entry[1] = QColor(0, 0, 0);          // text
    p.Entry[2] = QColor(51, 153, 255);     // selection
    p.Entry[3] = QColor(51, 153, 255);     // selection border
    p.Entry[4] = QColor(255, 190, 90);     // focus frame
    p.Entry[5] = QColor(128, 128, 128);    // lines
    // Changed image: text in the report, cell and text in the thumbnail view.
    p.Entry[6] = thumbnails ? QColor(230, 90, 90) : QColor(255, 0, 0);
    p.Entry[7] = QColor(128, 128, 128);    // not read yet
    p.Entry[8] = QColor(240, 240, 240);    // headers
    p.Entry[9] = QColor(0, 0, 0);          // header text
    p.Entry[10] = QColor(255, 255, 255);   // thumbnail cell
    p.Entry[11] = thumbnails ? QColor(210, 210, 210) : QColor(255, 255, 255); // caption box
    p.Entry[12] = QColor(0, 0, 0);         // caption of a read image
    p.Entry[13] = QColor(128, 128, 128);   // caption of an unread image
    p.Entry[14] = QColor(128, 128, 128);   // caption box border
    p.Entry[15] = QColor(255, 190, 90);    // highlight
    p.Entry[16] = QColor(240, 240, 240);   // inactive selection
    p.Entry[17] = QColor(200, 200, 200);   // inactive selection border
    p.Entry[18] = QColor(240, 240, 240);   // splitter
    p.Entry[19] = QColor(0, 0, 0);         // star edge
    p.Entry[20] = QColor(255, 190, 90);    // filled star
    p.Entry[21] = thumbnails ? QColor(210, 210, 210) : QColor(255, 255, 255); // empty star
    p.Entry[22] = QColor(255, 0, 0);       // empty-star edge, changed
    p.Entry[23] = QColor(255, 0, 0);       // filled star, changed
    p.Entry[24] = thumbnails ? QColor(210, 210, 210) : QColor(255, 255, 255); // empty star, changed
    return p;
}

TFileCounts CountFiles(const std::vector<TFileFacts> &items)
{
    TFileCounts c;
    // Folders count nowhere. Changed plus Unchanged gives Total, and VisibleChanged plus
    // VisibleUnchanged gives Visible. Position and map facts count only for images that have been
    // read, so those numbers grow while reading goes on. An empty list leaves AllFilesRead true.
    for (const TFileFacts &f : items) {
        if (f.IsFolder)
            continue;
        c.Changed += f.Modified;
        c.Unchanged += !f.Modified;
        ++c.Total;
        if (f.Read) {
            c.OnMap += f.OnMap;
            if (f.HasPosition) {
                ++c.Geotagged;
                c.VisibleGeotagged += f.Visible;
                c.SelectedGeotagged += f.Selected;
            }
            ++c.Read;
        } else {
            c.AllFilesRead = false;
        }
        if (f.Visible) {
            ++c.Visible;
            c.VisibleChanged += f.Modified;
            c.VisibleUnchanged += !f.Modified;
            if (f.Selected) {
                ++c.Selected;
                c.SelectedWithoutDirection += f.Read && f.HasPosition && !f.HasDirection;
            }
        }
    }
    return c;
}

QString BuildStatusText(const TFileCounts &c, bool filterActive, int foundFolders)
{
    QString text;
    // A search through folders takes precedence over the filter wording, so the visible count is
    // not shown in this part of the text then.
    if (foundFolders != 0)
        text = platform::DelphiFormat(GetText("%d Images in %d Directories"), {c.Total, foundFolders});
    else if (filterActive)
        text = platform::DelphiFormat(GetText("%d/%d Images"), {c.Visible, c.Total});
    else
        text = platform::DelphiFormat(GetText("%d Images"), {c.Total});
    // With counts from CountFiles, Read never exceeds Total, so a difference means that Total is
    // above 0 and the division is defined. 10 of 40 read gives "Reading 25%".
    if (c.Read != c.Total)
        text += QStringLiteral(" , ") +
                platform::DelphiFormat(GetText("Reading %d%%"), {int(std::nearbyint(100.0 / c.Total * c.Read))});
    if (c.Visible > 0) {
        if (filterActive)
            text += QStringLiteral(" ") +
                    platform::DelphiFormat(GetText("(%d/%d with Geo Data)"), {c.VisibleGeotagged, c.Geotagged});
        else
            text += QStringLiteral(" ") + platform::DelphiFormat(GetText("(%d with Geo Data)"), {c.Geotagged});
    }
    bool selectionAdded = false;
    if (c.Selected > 0) {
        text += QStringLiteral(" - ") + platform::DelphiFormat(GetText("%d selected"), {c.Selected});
        // The geodata count of the selection is added only when some, but not all, visible images
        // have a position. If all or none had one, the number would tell nothing new.
        if (c.VisibleGeotagged > 0 && c.VisibleGeotagged != c.Visible)
            text += QStringLiteral(" ") + platform::DelphiFormat(GetText("(%d with Geo Data)"), {c.SelectedGeotagged});
        selectionAdded = true;
    }
    if (c.Changed > 0) {
        if (selectionAdded)
            text += QStringLiteral(",");
        text += QStringLiteral(" ") + platform::DelphiFormat(GetText("%d Changed"), {c.Changed});
    }
    return text;
}

TNavigationState ComputeNavigationState(bool hasFocus, bool focusedIsFile, int previousIndex, int nextIndex)
{
    // Without a focus both end flags are set and neither neighbour exists. A focused folder clears
    // all four flags instead, so the two cases can be told apart.
    if (!hasFocus)
        return {true, true, false, false};
    if (!focusedIsFile)
        return {false, false, false, false};
    return {previousIndex == -1, nextIndex == -1, previousIndex != -1, nextIndex != -1};
}

QString RenameTargetPath(const QString &oldPath, const QString &typedName)
{
    const auto unsafe = [](const QString &name) {
        return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
               name.contains(QLatin1Char('/')) || name.contains(QChar(0));
    };
    // The name is tested as typed and again after the extension is cut, since cutting can uncover
    // a forbidden name: "..x" passes here but leaves ".", and ".jpg" leaves nothing.
    if (unsafe(typedName))
        return {};
    const QFileInfo old(oldPath);
    QString base = WithoutExtension(typedName);
    const QString suffix = old.suffix();
    // Whatever follows the last dot of the typed name is lost. For "/p/a.JPG", typing "b.png"
    // gives "/p/b.JPG", and typing "trip.day" gives "/p/trip.JPG". A file without an extension
    // stays without one.
    const QString name = suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
    if (base.isEmpty() || unsafe(base) || unsafe(name))
        return {};
    return old.path() + QLatin1Char('/') + name;
}

QString RenameFileWithCompanions(const QString &oldPath, const QString &typedName)
{
    const QString newPath = RenameTargetPath(oldPath, typedName);
    if (newPath.isEmpty() || newPath == oldPath || QFileInfo::exists(newPath) || !QFileInfo::exists(oldPath))
        return {};
    struct TMove {
        QString From;
        QString To;
    };
    std::vector<TMove> moved;
    // Puts the companions back in reverse order of their moves. A failure while moving back is not
    // reported.
    const auto undo = [&moved] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            QFile::rename(it->To, it->From);
    };
    for (const QString &extension : {QStringLiteral(".xmp"), QStringLiteral(".thm")}) {
        const QString companion = FindCompanion(oldPath, extension);
        if (companion.isEmpty())
            continue;
        const QString target = WithoutExtension(newPath) + QLatin1Char('.') + QFileInfo(companion).suffix();
        // A companion already lying at the target counts as a failure of the whole rename, because
        // the image must not end up beside a sidecar that belongs to another picture.
        if (QFileInfo::exists(target) || !QFile::rename(companion, target)) {
            undo();
            return {};
        }
        moved.push_back({companion, target});
    }
    if (!QFile::rename(oldPath, newPath)) {
        undo();
        return {};
    }
    return newPath;
}

int CompareFileItems(const TSortKey &a, const TSortKey &b, int tag, bool descending)
{
    // Sorting may compare an element with itself, which must come out as equal.
    if (&a == &b)
        return 0;
    if (a.IsFolder && b.IsFolder)
        return Sign(a.Name.compare(b.Name, Qt::CaseInsensitive));
    // These returns come before the direction is applied, so folders stay on top in a descending
    // sort too, and their names stay ascending.
    if (a.IsFolder)
        return -1;
    if (b.IsFolder)
        return 1;
    int result = 0;
    if (tag == 1000) {
        result = Sign(a.Path.compare(b.Path, Qt::CaseInsensitive));
    } else if (tag == 8) {
        result = Sign(a.Exposure - b.Exposure);
    } else if (IsTextKind(tag)) {
        result = Sign(a.Value.AsText().compare(b.Value.AsText(), Qt::CaseSensitive));
    } else {
        result = Sign(NumberOf(a.Value) - NumberOf(b.Value));
    }
    // Ties are settled before the negation below, so a descending sort reverses the captions
    // within a tie as well.
    if (result == 0)
        result = Sign(a.Caption.compare(b.Caption, Qt::CaseSensitive));
    return descending ? -result : result;
}

int ThumbnailPixels(int size, double ratio)
{
    // Rounded up so that the picture has no fewer pixels than the box covers on screen: 121 at a
    // ratio of 1.25 is 151.25 and becomes 152. Ratios below 1 count as 1.
    return int(std::ceil(size * std::max(1.0, ratio)));
}

double ThumbnailPictureRatio(int longerSide, int size, double ratio)
{
    if (size <= 0 || longerSide <= size)
        return 1.0;
    // A picture that came out smaller than asked for gets a lower ratio, so that it still fills
    // the box. With a box of 120 on a screen of ratio 2, a picture of 150 pixels is drawn at 1.25,
    // which is 120 wide, and not at 2, which would be 75.
    return std::min(std::max(1.0, ratio), double(longerSide) / size);
}
