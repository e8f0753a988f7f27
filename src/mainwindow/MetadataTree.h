// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The metadata pane's tree: ExifTool's listing as groups and tags, and what
// the pane keeps from image to image (the groups the user opened or closed,
// the selected tag). Headless: the view asks the model; the state decides
// which groups to expand and which node to select.

#include "imagedata/ExifTool.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <vector>

class TImageDataModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TTagIdFormat { tfNone = 0, tfHexadecimal = 1, tfDecimal = 2 };
    // The model's roles beyond Qt's: the node's key and whether it is a group.
    enum { KeyRole = Qt::UserRole + 1, IsGroupRole, IsErrorRole };

    explicit TImageDataModel(QObject *parent = nullptr);

    // Builds the nodes from the listing: a new group name starts a group
    // node, an empty one puts the following tags under the root, and a line
    // equal to the one before it in name and value is dropped.
    void Build(const std::vector<TExifToolItem> &items);
    void Clear();
    void SetTagIdFormat(int format);

    [[nodiscard]] int NodeCount() const { return int(FNodes.size()) - 1; }
    // "group" for a group node, "group-tag" for a tag node.
    [[nodiscard]] static QString Key(const QModelIndex &index);
    [[nodiscard]] bool IsGroup(const QModelIndex &index) const;
    [[nodiscard]] QByteArray GroupName(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct TNode {
        bool Group = false;
        QByteArray GroupName;
        TExifToolItem Item;
        int Parent = -1;
        int Row = 0;
        std::vector<int> Children;
    };
    [[nodiscard]] const TNode &NodeOf(const QModelIndex &index) const;

    std::vector<TNode> FNodes; // node 0 is the root
    int FTagIdFormat = tfNone;
};

// The ExifTool items of the last run, in order.
[[nodiscard]] std::vector<TExifToolItem> ExifToolItems(const TExifTool &tool);

// What the pane keeps across images.
class TMetadataState {
public:
    // Before a new listing: the focused node's key and every shown group's
    // expanded state.
    void Remember(const TImageDataModel &model, const QModelIndex &focused,
                  const std::function<bool(const QModelIndex &)> &isExpanded);
    // After a listing: whether each group is to be expanded (new groups are),
    // and the node to focus (invalid: none).
    [[nodiscard]] bool ShouldExpand(const QByteArray &group) const { return FGroupStates.value(group, true); }
    [[nodiscard]] QModelIndex NodeToFocus(const TImageDataModel &model) const;

    QString MetadataSelectedKey;

private:
    QHash<QByteArray, bool> FGroupStates;
};

class QTreeView;

// How the tree looks: a closed or open folder before each node that has
// children (first column only), and one focus rectangle around the whole
// focused row in place of the view's own per-cell one.
class TMetadataTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TMetadataTreeDelegate(QTreeView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QTreeView *FView;
};

// A header whose background is one flat colour (the skin's header colour)
// under the section texts and sort arrows.
class TMetadataTreeHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TMetadataTreeHeader(QWidget *parent = nullptr);
    void SetHeaderColor(const QColor &color);
    [[nodiscard]] QColor HeaderColor() const { return FColor; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QColor FColor;
};
