// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/MetadataTree.h"

#include "foundation/Strings.h"
#include "platform/DelphiFormat.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTreeView>

// Turns a flat ExifTool listing into a tree of groups and tags for Qt's views, and paints the
// tree's rows and header. The nodes sit in one vector, FNodes, with the root at 0; a model index
// carries its node's place there as internal id, so a rebuild makes older indexes meaningless.
// What must survive a rebuild goes by text instead: Remember() takes keys and group names from the
// old nodes, so it has to run before Build(), and NodeToFocus() looks the key up among the new
// ones.
TImageDataModel::TImageDataModel(QObject *parent) : QAbstractItemModel(parent) { Clear(); }

void TImageDataModel::Clear()
{
    beginResetModel();
    // The root stays even in an empty model: NodeOf() reads node 0 for an invalid index.
    FNodes.assign(1, TNode{});
    endResetModel();
}

void TImageDataModel::SetTagIdFormat(int format)
{
    // A reset makes attached views drop their selection and expanded nodes, so an unchanged format
    // must not cause one.
    if (format == FTagIdFormat)
        return;
    // Every tag's first column changes, in every group.
    beginResetModel();
    FTagIdFormat = format;
    endResetModel();
}

void TImageDataModel::Build(const std::vector<TExifToolItem> &items)
{
    beginResetModel();
    FNodes.assign(1, TNode{});
    int current = 0;
    const TExifToolItem *previous = nullptr;
    // Appends a node and links it both ways. The parent is looked up by number each time because
    // push_back may move the whole vector, which would leave a reference dangling.
    const auto add = [this](int parent, TNode node) {
        node.Parent = parent;
        node.Row = int(FNodes[size_t(parent)].Children.size());
        FNodes.push_back(std::move(node));
        FNodes[size_t(parent)].Children.push_back(int(FNodes.size()) - 1);
        return int(FNodes.size()) - 1;
    };
    for (const TExifToolItem &item : items) {
        // Only neighbours are compared, so a group name that returns after another group starts a
        // second node of the same name.
        if (!previous || item.Group != previous->Group) {
            current = item.Group.isEmpty() ? 0 : add(0, TNode{true, item.Group, {}, 0, 0, {}});
            // Forgetting the previous line keeps the first tag of a new group from being dropped
            // as a repeat of the last tag of the old one.
            previous = nullptr;
        }
        if (!previous || item.DisplayName != previous->DisplayName || item.Value != previous->Value)
            add(current, TNode{false, item.Group, item, 0, 0, {}});
        // Dropped lines count as previous too, so three equal lines in a row leave one node.
        previous = &item;
    }
    endResetModel();
}

const TImageDataModel::TNode &TImageDataModel::NodeOf(const QModelIndex &index) const
{
    return index.isValid() ? FNodes[size_t(index.internalId())] : FNodes[0];
}

QModelIndex TImageDataModel::index(int row, int column, const QModelIndex &parent) const
{
    const TNode &node = NodeOf(parent);
    if (row < 0 || row >= int(node.Children.size()) || column < 0 || column > 1)
        return {};
    return createIndex(row, column, quintptr(node.Children[size_t(row)]));
}

QModelIndex TImageDataModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parent = FNodes[size_t(child.internalId())].Parent;
    // Children of the root are top-level rows, whose parent is the invalid index in Qt's terms;
    // node 0 itself is never handed out.
    if (parent <= 0)
        return {};
    return createIndex(FNodes[size_t(parent)].Row, 0, quintptr(parent));
}

int TImageDataModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only first-column indexes have children.
    if (parent.column() > 0)
        return 0;
    return int(NodeOf(parent).Children.size());
}

int TImageDataModel::columnCount(const QModelIndex &) const { return 2; }

bool TImageDataModel::IsGroup(const QModelIndex &index) const { return index.isValid() && NodeOf(index).Group; }

QByteArray TImageDataModel::GroupName(const QModelIndex &index) const { return NodeOf(index).GroupName; }

QString TImageDataModel::Key(const QModelIndex &index) { return index.data(KeyRole).toString(); }

QVariant TImageDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TNode &node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        if (node.Group)
            return index.column() == 0 ? platform::DelphiFormat(QStringLiteral("%s (%d)"), {QString::fromLatin1(node.GroupName),
                                                                                   int(node.Children.size())})
                                       : QVariant();
        if (index.column() == 1)
            return node.Item.Value;
        // A TagId of -1 means there is no number to show, so the bare name is used. With TagId 256
        // the decimal form starts "256: " and the hexadecimal one "0x0100: ", padded to four
        // digits.
        if (node.Item.TagId != -1 && FTagIdFormat == tfDecimal)
            return platform::DelphiFormat(QStringLiteral("%d: %s"), {node.Item.TagId, node.Item.DisplayName});
        if (node.Item.TagId != -1 && FTagIdFormat == tfHexadecimal)
            return platform::DelphiFormat(QStringLiteral("0x%.4x: %s"), {node.Item.TagId, node.Item.DisplayName});
        return node.Item.DisplayName;
    case Qt::FontRole: {
        QFont font;
        if (node.Group) {
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() + 2);
            return font;
        }
        // Only the value cell of an error or warning turns bold; its name keeps the view's font.
        if (index.column() == 1 && (node.Item.IsError() || node.Item.IsWarning())) {
            font.setBold(true);
            return font;
        }
        return {};
    }
    case KeyRole:
        // Built from DisplayName without the tag number, so a remembered key still matches after
        // SetTagIdFormat(). Keys can repeat: tag "C" in group "A" and a group named "A-C" both
        // give "A-C".
        return node.Group ? QString::fromLatin1(node.GroupName)
                          : QString::fromLatin1(node.GroupName) + u'-' + node.Item.DisplayName;
    case IsGroupRole: return node.Group;
    case IsErrorRole: return !node.Group && (node.Item.IsError() || node.Item.IsWarning());
    default: return {};
    }
}

QVariant TImageDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return GetUiText(section == 0 ? 289 : 1214);
}

std::vector<TExifToolItem> ExifToolItems(const TExifTool &tool)
{
    std::vector<TExifToolItem> items;
    items.reserve(size_t(tool.GetItemCount()));
    for (int i = 0; i < tool.GetItemCount(); ++i)
        items.push_back(*tool.GetItem(i));
    return items;
}

void TMetadataState::Remember(const TImageDataModel &model, const QModelIndex &focused,
                              const std::function<bool(const QModelIndex &)> &isExpanded)
{
    // With nothing focused the earlier key is kept, so a selection can come back after a listing
    // that lacked the tag.
    if (focused.isValid())
        MetadataSelectedKey = TImageDataModel::Key(focused);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex group = model.index(row, 0);
        // Tags directly under the root are skipped. Groups missing from this listing keep the
        // state stored earlier, and of two groups with one name the later row decides.
        if (model.IsGroup(group))
            FGroupStates.insert(model.GroupName(group), isExpanded(group));
    }
}

QModelIndex TMetadataState::NodeToFocus(const TImageDataModel &model) const
{
    if (MetadataSelectedKey.isEmpty())
        return {};
    QModelIndex found;
    // Visits the nodes depth first and does not stop at a match, since a group further down may
    // still replace a tag.
    const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex node = model.index(row, 0, parent);
            if (TImageDataModel::Key(node) == MetadataSelectedKey) {
                // A group named like the key wins over an earlier tag.
                if (!found.isValid() || (model.IsGroup(node) && !model.IsGroup(found)))
                    found = node;
            }
            walk(node);
        }
    };
    walk({});
    return found;
}

TMetadataTreeDelegate::TMetadataTreeDelegate(QTreeView *view) : QStyledItemDelegate(view), FView(view) {}

void TMetadataTreeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The row's rectangle is drawn once in paint(); a per-cell one would
    // split it at the column border.
    option->state &= ~QStyle::State_HasFocus;
    // Runs after the base class has filled the option, which would otherwise overwrite the icon.
    if (index.column() != 0 || !index.model()->hasChildren(index))
        return;
    const QStyle *style = FView->style();
    option->icon = style->standardIcon(FView->isExpanded(index) ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon,
                                       nullptr, FView);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = FView->iconSize().isValid() ? FView->iconSize() : QSize(16, 16);
}

void TMetadataTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QModelIndex current = FView->currentIndex();
    // The column is left out of the comparison, so both cells of the current row go on to draw.
    if (!current.isValid() || current.row() != index.row() || current.parent() != index.parent())
        return;
    // Each cell draws its share of the rectangle around the whole row.
    QStyleOptionFocusRect focus;
    focus.initFrom(FView);
    // The rectangle spans the viewport and the clip below cuts it to the cell. In a viewport 300
    // wide, a cell from 120 to 299 draws the top, bottom and right edges but no line at 120.
    focus.rect = QRect(0, option.rect.top(), FView->viewport()->width(), option.rect.height());
    // Set by hand, as initFrom() reports focus only while the tree has it, and some styles draw no
    // rectangle without the keyboard flag.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    focus.backgroundColor = option.palette.color(
        FView->selectionModel()->isSelected(index) ? QPalette::Highlight : QPalette::Base);
    // The view uses the same painter for the next cells, so the clip must not outlive this one.
    painter->save();
    painter->setClipRect(option.rect);
    FView->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, FView);
    painter->restore();
}

TMetadataTreeHeader::TMetadataTreeHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), FColor(palette().color(QPalette::Button))
{
}

void TMetadataTreeHeader::SetHeaderColor(const QColor &color)
{
    FColor = color;
    viewport()->update();
}

void TMetadataTreeHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The fill stands in for the style's own section background, so it comes first; the lines and
    // the label go on top.
    painter->fillRect(rect, FColor);
    // A thin line between sections keeps the columns apart on the flat fill.
    painter->setPen(FColor.darker(130));
    // topRight() and bottomRight() lie on the last pixel inside the section, so the neighbour's
    // fill does not cover the line.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
}
