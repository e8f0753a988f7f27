// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The condition editor: a search condition (a tree of AND/OR groups of typed
// conditions) shown as rows of controls on a panel. Every change made in a row
// goes straight into the condition tree; the rows are rebuilt when the owner
// replaces the tree as a whole. Also the value histories of the text boxes,
// kept in "config.ini" under "Search\<key>". UI thread only.

#include "views/ImageSearchRules.h"

#include <QComboBox>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QTimeEdit;
class QToolButton;
class QWidget;
class TCustomImageSearchItem;
class TCustomLocationFavorites;
class TImageSearch;
class TImageSearchItemsGroup;
class TimageData;

// The value histories: per key its entries, most recent first.
class TImageSearchItemsMRU {
public:
    // Reads the histories of the file name, all text fields, community user
    // and every text field from the sections prefix + "\" + key.
    TImageSearchItemsMRU(QString settingsFileName, QString sectionPrefix);
    // Writes every history the store holds.
    ~TImageSearchItemsMRU();
    TImageSearchItemsMRU(const TImageSearchItemsMRU &) = delete;
    TImageSearchItemsMRU &operator=(const TImageSearchItemsMRU &) = delete;

    // Adds an empty history for a key that has none.
    QStringList &GetList(int key);
    void SetList(int key, const QStringList &texts);
    // Writes the histories now (the destructor does it as well).
    void Save();

private:
    [[nodiscard]] QString Section(int key) const;
    QString FFileName;
    QString FPrefix;
    std::vector<int> FOrder; // keys in the order they were added
    std::map<int, QStringList> FLists;
};

// An editable combo box whose list is the history of its key.
class TImageSearchComboBox : public QComboBox {
    Q_OBJECT
public:
    TImageSearchComboBox(QWidget *parent, TImageSearchItemsMRU *mru, int historyKey);
    [[nodiscard]] int HistoryKey() const { return FKey; }
    // What entering and leaving do; the focus events call them.
    void DoEnter();
    void DoExit();
    // Runs after leaving, with the trimmed text shown.
    std::function<void()> OnExit;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TImageSearchItemsMRU *FMRU;
    int FKey;
};

class TImageSearchItemSelectorCtrl;
class TImageSearchItemCtrlGroup;

// What every row of one editor reads: owned by the editor, one per editor.
struct TImageSearchEditorContext {
    bool Imperial = false;
    double MapLatitude = 1000, MapLongitude = 1000;
    const TCustomLocationFavorites *Favorites = nullptr;
    TimageData *Image = nullptr;
    TImageSearchItemsMRU *MRU = nullptr;
    const TImageSearch *Templates = nullptr;
    bool UseImageValuesForNewRows = false;
    QWidget *Panel = nullptr;
    std::function<void(TCustomImageSearchItem *)> OnConditionChange;
    std::function<void()> OnLayoutChange;
    // Re-stacks the rows; set by the editor.
    std::function<void()> Restack;

    void ConditionChanged(TCustomImageSearchItem *item) const
    {
        if (OnConditionChange)
            OnConditionChange(item);
    }
    void LayoutChanged() const
    {
        if (OnLayoutChange)
            OnLayoutChange();
    }
};

// The base of every row control (the part right of the field button).
class TImageSearchItemCtrlCustom {
public:
    TImageSearchItemCtrlCustom(TImageSearchItemSelectorCtrl *selector, int rowKey, TCustomImageSearchItem *item);
    virtual ~TImageSearchItemCtrlCustom();
    TImageSearchItemCtrlCustom(const TImageSearchItemCtrlCustom &) = delete;
    TImageSearchItemCtrlCustom &operator=(const TImageSearchItemCtrlCustom &) = delete;

    [[nodiscard]] int GetRowKey() const { return FRowKey; }
    [[nodiscard]] TCustomImageSearchItem *GetItem() const { return FItem; }
    [[nodiscard]] TImageSearchItemSelectorCtrl *GetSelector() const { return FSelector; }
    // Places the row's own controls from left at the row's top.
    virtual void Place(int left, int top, int rowHeight);
    virtual void UpdateControls() {}
    virtual void ClearValue();
    virtual void AssignFromImage(TimageData *image);

protected:
    [[nodiscard]] const TImageSearchEditorContext &Context() const;
    // Right edge every value box reaches (the panel's width).
    [[nodiscard]] int RightEdge() const;
    void Changed() const;
    // The operator button shared by every kind but the file type.
    void CreateOperatorButton(TOperatorTable table);
    void ShowOperator(int op);
    virtual int GetOperator() const { return 0; }
    virtual void SetOperator(int op) { (void)op; }
    virtual void UpdateVisibility() {}
    // Lays out controls left to right with 2-pixel gaps, centring the
    // non-buttons on the row height; hidden ones take no room.
    static void Flow(const std::vector<QWidget *> &controls, int left, int top, int rowHeight);

    QToolButton *FOperatorButton = nullptr;
    QStringList FOperatorCaptions;
    std::vector<QWidget *> FWidgets; // owned, deleted with the row

    TImageSearchItemSelectorCtrl *FSelector;
    int FRowKey;
    TCustomImageSearchItem *FItem;
};

class TImageSearchItemCtrlDummy : public TImageSearchItemCtrlCustom {
public:
    explicit TImageSearchItemCtrlDummy(TImageSearchItemSelectorCtrl *selector)
        : TImageSearchItemCtrlCustom(selector, rkEmptyRow, nullptr) {}
};

// One row: the field button with its menu, and the row control.
class TImageSearchItemSelectorCtrl {
public:
    TImageSearchItemSelectorCtrl(TImageSearchItemCtrlGroup *group, TCustomImageSearchItem *item);
    ~TImageSearchItemSelectorCtrl();
    TImageSearchItemSelectorCtrl(const TImageSearchItemSelectorCtrl &) = delete;
    TImageSearchItemSelectorCtrl &operator=(const TImageSearchItemSelectorCtrl &) = delete;

    [[nodiscard]] TImageSearchItemCtrlGroup *GetGroup() const { return FGroup; }
    [[nodiscard]] TImageSearchItemCtrlCustom *GetCtrl() const { return FCtrl.get(); }
    [[nodiscard]] QToolButton *FieldButton() const { return FFieldButton; }
    [[nodiscard]] QMenu *FieldMenu() const { return FFieldMenu; }
    [[nodiscard]] QMenu *TemplateMenu() const { return FTemplateMenu; }
    [[nodiscard]] const TImageSearchEditorContext &Context() const;
    [[nodiscard]] int GetRowKey() const;

    void FieldMenuClick(int tag);
    void TemplateMenuClick(const TImageSearchItemsGroup &templ);
    void RemoveClick();
    void UpdateTemplateMenu();
    void UpdateMenuChecks();
    // The node of the row for stacking, and placing it at its place.
    [[nodiscard]] TSearchRowNode LayoutNode() const;
    void Place(std::vector<TSearchRowPlace>::const_iterator &place);

private:
    friend class TImageSearchItemCtrlGroup;
    void BuildFieldMenu();
    void MakeCtrl(TCustomImageSearchItem *item);
    void UpdateCaption();

    TImageSearchItemCtrlGroup *FGroup;
    QToolButton *FFieldButton = nullptr;
    QMenu *FFieldMenu = nullptr;
    QMenu *FTemplateMenu = nullptr;
    QAction *FRemoveItem = nullptr;
    std::unique_ptr<TImageSearchItemCtrlCustom> FCtrl;
};

// A condition group: the header with its AND/OR menu and its rows, the last
// of them always the empty row.
class TImageSearchItemCtrlGroup : public TImageSearchItemCtrlCustom {
public:
    TImageSearchItemCtrlGroup(TImageSearchItemSelectorCtrl *selector, const TImageSearchEditorContext *context,
                              TImageSearchItemsGroup *group);
    ~TImageSearchItemCtrlGroup() override;

    [[nodiscard]] TImageSearchItemsGroup *GetGroupItem() const;
    [[nodiscard]] int GetRowCount() const { return int(FRows.size()); }
    [[nodiscard]] TImageSearchItemSelectorCtrl *GetRow(int index) const { return FRows.at(size_t(index)).get(); }
    [[nodiscard]] QToolButton *Header() const { return FHeader; }
    [[nodiscard]] QMenu *ModeMenu() const { return FModeMenu; }
    [[nodiscard]] const TImageSearchEditorContext &GroupContext() const { return *FContext; }

    TImageSearchItemSelectorCtrl *AddEmptyRow();
    TImageSearchItemSelectorCtrl *InsertRow(int index, TCustomImageSearchItem *item);
    void RemoveRow(TImageSearchItemSelectorCtrl *row);
    [[nodiscard]] int IndexOfRow(const TImageSearchItemSelectorCtrl *row) const;
    void SetMode(int mode);

    void Place(int left, int top, int rowHeight) override;
    void UpdateControls() override;
    void ClearValue() override;
    void AssignFromImage(TimageData *image) override;

    [[nodiscard]] TSearchRowNode LayoutNode() const;
    void PlaceRows(std::vector<TSearchRowPlace>::const_iterator &place);

private:
    const TImageSearchEditorContext *FContext;
    QToolButton *FHeader = nullptr;
    QMenu *FModeMenu = nullptr;
    std::vector<std::unique_ptr<TImageSearchItemSelectorCtrl>> FRows;
};

// Calls back when the watched widget changes its size.
class TResizeWatcher : public QObject {
    Q_OBJECT
public:
    explicit TResizeWatcher(std::function<void()> onResize) : FOnResize(std::move(onResize)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> FOnResize;
};

// The editor of one condition.
class TImageSearchControls {
public:
    struct TOptions {
        bool Imperial = false;
        double MapLatitude = 1000, MapLongitude = 1000;
        const TCustomLocationFavorites *Favorites = nullptr;
        TimageData *Image = nullptr;
        QString SettingsFileName;
        QString SectionPrefix = QStringLiteral("Search");
        const TImageSearch *Templates = nullptr;
    };
    TImageSearchControls(TImageSearchItemsGroup *group, const TOptions &options, QWidget *panel);
    // Frees the rows and writes the histories.
    ~TImageSearchControls();
    TImageSearchControls(const TImageSearchControls &) = delete;
    TImageSearchControls &operator=(const TImageSearchControls &) = delete;

    void Rebuild();
    void SetOnChange(std::function<void(TCustomImageSearchItem *)> handler);
    void SetOnLayoutChange(std::function<void()> handler);
    void SetUseImageValuesForNewRows(bool on) { FContext.UseImageValuesForNewRows = on; }
    [[nodiscard]] QRect GetExtent() const;
    void ClearAllValues();
    void AssignFromImage(TimageData *image);
    // Re-stacks every row (after rows were added, removed or changed height).
    void Relayout();

    [[nodiscard]] TImageSearchItemCtrlGroup *Root() const { return FRoot.get(); }
    [[nodiscard]] TImageSearchItemsMRU &MRU() { return *FMRU; }

private:
    TImageSearchItemsGroup *FGroup;
    TImageSearchEditorContext FContext;
    std::unique_ptr<TImageSearchItemsMRU> FMRU;
    std::unique_ptr<TImageSearchItemCtrlGroup> FRoot;
    std::unique_ptr<TResizeWatcher> FResizeWatcher;
};
