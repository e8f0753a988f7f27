// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ImageSearchControls.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MenuRoutines.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageSearch.h"
#include "imagedata/ImageSearchItems.h"
#include "imagedata/LocationFavoritesSource.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"

#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

// ---- value histories -------------------------------------------------------

TImageSearchItemsMRU::TImageSearchItemsMRU(QString settingsFileName, QString sectionPrefix)
    : FFileName(std::move(settingsFileName)), FPrefix(std::move(sectionPrefix))
{
    // Without a settings file the histories live in memory: nothing is loaded here, and Save
    // returns early too.
    if (FFileName.isEmpty())
        return;
    platform::IniFile ini(FFileName, platform::IniFile::Mode::WriteThrough);
    for (const int key : GetSearchHistoryKeys()) {
        const QString section = Section(key);
        if (!ini.SectionExists(section))
            continue;
        QStringList &list = GetList(key);
        for (const QString &name : ini.keys(section)) {
            const QString value = ini.ReadString(section, name, QString());
            if (!value.isEmpty())
                list << value;
        }
    }
}

TImageSearchItemsMRU::~TImageSearchItemsMRU()
{
    // Save opens and writes a file and may throw; an exception leaving a destructor would end the
    // program.
    try {
        Save();
    } catch (const std::exception &) {
        // A settings file that cannot be written loses only the histories.
    }
}

QString TImageSearchItemsMRU::Section(int key) const { return FPrefix + QLatin1Char('\\') + QString::number(key); }

// Creates the list on first use and notes the key in FOrder, which is what Save walks. A section
// whose key was not asked for is therefore left as it is in the file. The reference is to the
// stored list, so the constructor can append straight into it.
QStringList &TImageSearchItemsMRU::GetList(int key)
{
    auto found = FLists.find(key);
    if (found == FLists.end()) {
        FOrder.push_back(key);
        found = FLists.emplace(key, QStringList()).first;
    }
    return found->second;
}

void TImageSearchItemsMRU::SetList(int key, const QStringList &texts) { GetList(key) = texts; }

void TImageSearchItemsMRU::Save()
{
    if (FFileName.isEmpty() || FOrder.empty())
        return;
    platform::IniFile ini(FFileName, platform::IniFile::Mode::WriteThrough);
    ini.Batch([this](platform::IniFile &file) {
        for (const int key : FOrder) {
            const QString section = Section(key);
            // The old section goes first: if a history shrank from 5 to 3 values, writing 1 to 3
            // alone would leave the old 4 and 5 behind. An empty list ends with no section.
            file.EraseSection(section);
            const QStringList &list = FLists[key];
            for (int i = 0; i < list.size(); ++i)
                file.WriteString(section, QString::number(i + 1), list.at(i));
        }
    });
}

TImageSearchComboBox::TImageSearchComboBox(QWidget *parent, TImageSearchItemsMRU *mru, int historyKey)
    : QComboBox(parent), FMRU(mru), FKey(historyKey)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setObjectName(QStringLiteral("coValue"));
}

// Refills the list from the shared history, which another box with the same key may have extended
// meanwhile. Filling an empty combo box selects its first entry and overwrites the edit text, so
// the text is saved before and put back after the selection is cleared.
void TImageSearchComboBox::DoEnter()
{
    if (!FMRU)
        return;
    const QString text = currentText();
    clear();
    addItems(FMRU->GetList(FKey));
    setCurrentIndex(-1);
    setEditText(text);
}

// Trims the text, offers it to the history and reloads the list if the history changed. OnExit
// comes last, so that its handler reads the trimmed text from the box, not the raw input.
void TImageSearchComboBox::DoExit()
{
    const QString text = currentText().trimmed();
    if (FMRU) {
        QStringList history = FMRU->GetList(FKey);
        if (AddToSearchHistory(history, text)) {
            FMRU->SetList(FKey, history);
            clear();
            addItems(history);
        }
    }
    setCurrentIndex(-1);
    setEditText(text);
    if (OnExit)
        OnExit();
}

void TImageSearchComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // The box's own drop-down or a menu takes and returns the focus with PopupFocusReason.
    // Refilling then would clear the list while the user picks from it, so such changes count
    // neither as entering nor, in focusOutEvent, as leaving.
    if (event->reason() != Qt::PopupFocusReason)
        DoEnter();
}

void TImageSearchComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        DoExit();
}

// ---- the row base ----------------------------------------------------------

namespace {

// Shown explicitly because a child created on a visible panel starts hidden, and Flow gives hidden
// widgets no room.
QToolButton *newDropDownButton(QWidget *panel, const QString &name)
{
    auto *button = new QToolButton(panel);
    button->setObjectName(name);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->show();
    return button;
}

// Wide enough for the widest caption of the menu plus 30 pixels, so a button keeps its width
// whichever entry it shows and the widgets after it do not shift.
int menuWidth(QMenu *menu, const QWidget *widget)
{
    return GetMaxMenuCaptionWidth(menu, widget->fontMetrics()) + 30;
}

} // namespace

// Base of a row's value part, working on a condition it does not own. The selector is null for the
// root group, which Rebuild makes without one; Context() here goes through the selector, so group
// code must use its own FContext instead.
TImageSearchItemCtrlCustom::TImageSearchItemCtrlCustom(TImageSearchItemSelectorCtrl *selector, int rowKey,
                                                       TCustomImageSearchItem *item)
    : FSelector(selector), FRowKey(rowKey), FItem(item)
{
}

namespace {
// A row may go away from inside one of its own menus' signals, so its widgets
// leave the panel at once and are deleted when control is back in the loop.
void discardWidget(QWidget *widget)
{
    // Losing the focus must not write into a condition that is gone.
    QObject::disconnect(widget, nullptr, nullptr, nullptr);
    // OnExit is a plain callback, so the disconnect above does not reach it. Hiding a box that has
    // the focus makes it lose it, and DoExit would then call into the row being destroyed.
    if (auto *box = qobject_cast<TImageSearchComboBox *>(widget))
        box->OnExit = nullptr;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}
} // namespace

// The widgets are children of the panel, not of the row. One that is missing from FWidgets would
// stay on the panel after its row is gone.
TImageSearchItemCtrlCustom::~TImageSearchItemCtrlCustom()
{
    for (QWidget *widget : FWidgets)
        discardWidget(widget);
}

const TImageSearchEditorContext &TImageSearchItemCtrlCustom::Context() const { return FSelector->Context(); }

int TImageSearchItemCtrlCustom::RightEdge() const { return std::max(Context().Panel->width(), 400); }

void TImageSearchItemCtrlCustom::Changed() const { Context().ConditionChanged(FItem); }

void TImageSearchItemCtrlCustom::Place(int left, int top, int rowHeight)
{
    std::vector<QWidget *> visible;
    for (QWidget *widget : FWidgets)
        visible.push_back(widget);
    Flow(visible, left, top, rowHeight);
}

// Lays the widgets out from left to right with gaps of 2 pixels, and 2 more before a label. Tool
// buttons take the full row height; others keep their own and are centred: in a row of 28 at top
// 100, a box of height 22 gets y = 103. A widget 100 wide at x = 50 puts the next at 152.
void TImageSearchItemCtrlCustom::Flow(const std::vector<QWidget *> &controls, int left, int top, int rowHeight)
{
    int x = left;
    for (QWidget *widget : controls) {
        if (widget->isHidden())
            continue;
        const bool isLabel = qobject_cast<QLabel *>(widget) != nullptr;
        if (isLabel)
            x += 2;
        const int height = qobject_cast<QToolButton *>(widget) ? rowHeight : widget->height();
        const int y = qobject_cast<QToolButton *>(widget) ? top : top + (rowHeight - height) / 2;
        widget->setGeometry(x, y, widget->width(), height);
        x += widget->width() + 2;
    }
}

// Clears the condition, then shows it. No change is reported here:
// TImageSearchControls::ClearAllValues calls this down the tree and reports once at the end.
// AssignFromImage works the same way.
void TImageSearchItemCtrlCustom::ClearValue()
{
    if (!FItem)
        return;
    FItem->ClearValue();
    UpdateControls();
}

void TImageSearchItemCtrlCustom::AssignFromImage(TimageData *image)
{
    if (!FItem)
        return;
    FItem->AssignFromImage(image);
    UpdateControls();
}

// A base constructor may call this before the derived row is complete: the handlers reach the
// virtual GetOperator and SetOperator later, when the menu is used. The operator's number is its
// caption's index, so the captions must keep the order of the operator values.
void TImageSearchItemCtrlCustom::CreateOperatorButton(TOperatorTable table)
{
    FOperatorCaptions = GetOperatorCaptions(table, FRowKey);
    FOperatorButton = newDropDownButton(Context().Panel, QStringLiteral("btnOperator"));
    auto *menu = new QMenu(FOperatorButton);
    for (int i = 0; i < FOperatorCaptions.size(); ++i)
        AddTaggedMenuItem(menu, FOperatorCaptions.at(i), i, [this](QAction *action) {
            const int op = GetMenuItemTag(action);
            SetOperator(op);
            ShowOperator(op);
            Changed();
        });
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { CheckMenuItemByTag(menu, GetOperator()); });
    FOperatorButton->setMenu(menu);
    FOperatorButton->setFixedWidth(menuWidth(menu, FOperatorButton));
    FWidgets.push_back(FOperatorButton);
}

// An operator outside the list gives an empty caption. The value widgets must exist before the
// first call, since the overrides of UpdateVisibility use them. The row is restacked because
// hidden widgets take no room. During Rebuild the restack does nothing, as FRoot is still null; a
// control made later is not yet reachable from the tree while its constructor runs.
void TImageSearchItemCtrlCustom::ShowOperator(int op)
{
    if (FOperatorButton)
        FOperatorButton->setText(FOperatorCaptions.value(op));
    UpdateVisibility();
    if (Context().Restack)
        Context().Restack();
}

namespace {

// ---- file type -------------------------------------------------------------

class TImageSearchItemCtrlFiletype : public TImageSearchItemCtrlCustom {
public:
    // A row without an operator button: the menu entry is the whole condition. Menu tags are the
    // group numbers, by which UpdateControls also finds the button's caption, so the menu must be
    // attached before that call.
    TImageSearchItemCtrlFiletype(TImageSearchItemSelectorCtrl *selector, TImageSearchItemFiletype *item)
        : TImageSearchItemCtrlCustom(selector, rkFileType, item), FFiletype(item)
    {
        FButton = newDropDownButton(Context().Panel, QStringLiteral("btnFileType"));
        auto *menu = new QMenu(FButton);
        for (int i = 0; i < FGroups.GetCount(); ++i) {
            const TFileFormatGroup *group = FGroups.GetGroup(i);
            AddTaggedMenuItem(menu, group->GetDescription(), group->GetGroupNumber(), [this](QAction *action) {
                FFiletype->SetFileFormatGroup(GetMenuItemTag(action));
                UpdateControls();
                Changed();
            });
        }
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [this, menu] { CheckMenuItemByTag(menu, FFiletype->GetFileFormatGroup()); });
        FButton->setMenu(menu);
        FButton->setFixedWidth(menuWidth(menu, FButton));
        FWidgets.push_back(FButton);
        UpdateControls();
    }
    void UpdateControls() override
    {
        FButton->setText(GetMenuCaptionByTag(FButton->menu(), FFiletype->GetFileFormatGroup()));
    }

private:
    TImageSearchItemFiletype *FFiletype;
    TFileFormatGroups FGroups;
    QToolButton *FButton = nullptr;
};

// ---- text and community user -----------------------------------------------

class TImageSearchItemCtrlTextBase : public TImageSearchItemCtrlCustom {
public:
    // Leaves UpdateControls to the derived constructors: it calls GetText and GetOperator, whose
    // overrides are not in force during this constructor, and the derived classes' item pointers
    // are not set yet.
    TImageSearchItemCtrlTextBase(TImageSearchItemSelectorCtrl *selector, int rowKey, TCustomImageSearchItem *item)
        : TImageSearchItemCtrlCustom(selector, rowKey, item)
    {
        CreateOperatorButton(TOperatorTable::Text);
        FBox = new TImageSearchComboBox(Context().Panel, Context().MRU, rowKey);
        FBox->show();
        FBox->OnExit = [this] {
            if (FBox->currentText() != GetText()) {
                SetText(FBox->currentText());
                Changed();
            }
        };
        FWidgets.push_back(FBox);
    }
    void Place(int left, int top, int rowHeight) override
    {
        // The base class sets the x position first, as the width is measured from it: on a panel
        // of 600, a box at x = 260 becomes 340 wide. The width does not fall below 60.
        TImageSearchItemCtrlCustom::Place(left, top, rowHeight);
        // The box reaches to the panel's right edge.
        FBox->setFixedWidth(std::max(60, RightEdge() - FBox->x()));
    }
    void UpdateControls() override
    {
        ShowOperator(GetOperator());
        FBox->setEditText(GetText());
    }

protected:
    void UpdateVisibility() override { FBox->setVisible(TextOperatorNeedsValue(GetOperator())); }
    virtual QString GetText() const = 0;
    virtual void SetText(const QString &text) = 0;
    TImageSearchComboBox *FBox = nullptr;
};

class TImageSearchItemCtrlText : public TImageSearchItemCtrlTextBase {
public:
    TImageSearchItemCtrlText(TImageSearchItemSelectorCtrl *selector, int rowKey, TImageSearchItemText *item)
        : TImageSearchItemCtrlTextBase(selector, rowKey, item), FText(item)
    {
        UpdateControls();
    }

protected:
    int GetOperator() const override { return FText->Operator; }
    void SetOperator(int op) override { FText->Operator = op; }
    QString GetText() const override { return FText->GetValue(); }
    void SetText(const QString &text) override { FText->SetValue(text); }

private:
    TImageSearchItemText *FText;
};

class TImageSearchItemCtrlWuroUser : public TImageSearchItemCtrlTextBase {
public:
    TImageSearchItemCtrlWuroUser(TImageSearchItemSelectorCtrl *selector, TImageSearchItemWuroUser *item)
        : TImageSearchItemCtrlTextBase(selector, rkWuroUser, item), FUser(item)
    {
        UpdateControls();
    }

protected:
    int GetOperator() const override { return FUser->Operator; }
    void SetOperator(int op) override { FUser->Operator = op; }
    QString GetText() const override { return FUser->UserName; }
    void SetText(const QString &text) override { FUser->UserName = text; }

private:
    TImageSearchItemWuroUser *FUser;
};

// ---- coordinates -----------------------------------------------------------

QDoubleSpinBox *newSpin(QWidget *panel, int width, int decimals)
{
    auto *spin = new QDoubleSpinBox(panel);
    spin->setObjectName(QStringLiteral("edValue"));
    // The default range of QDoubleSpinBox ends at 99.99 and setValue clamps to it, so larger
    // values would be cut without this.
    spin->setRange(-1e9, 1e9);
    spin->setDecimals(decimals);
    spin->setFixedWidth(width);
    spin->show();
    return spin;
}

class TImageSearchItemCtrlCoordinate : public TImageSearchItemCtrlCustom {
public:
    TImageSearchItemCtrlCoordinate(TImageSearchItemSelectorCtrl *selector, TImageSearchItemCoordinate *item)
        : TImageSearchItemCtrlCustom(selector, item->Destination ? fiGpsDestCoordinates : fiCoordinates, item),
          FCoord(item)
    {
        CreateOperatorButton(TOperatorTable::Coordinate);
        QWidget *panel = Context().Panel;
        FReference = newDropDownButton(panel, QStringLiteral("btnReference"));
        auto *refMenu = new QMenu(FReference);
        for (int r = 0; r < 3; ++r)
            AddTaggedMenuItem(refMenu, GetCoordinateReferenceCaption(r), r, [this](QAction *action) {
                FCoord->Reference = GetMenuItemTag(action);
                FReference->setText(action->text());
                UpdateVisibility();
                Context().Restack();
                Changed();
            });
        // Entries that cannot be used are greyed from the context as it stands when the row is
        // built; the menu does not test this again on opening.
        const TimageData *image = Context().Image;
        EnableMenuItemByTag(refMenu, 0, image && (const_cast<TimageData *>(image)->HasCoordinates(0) || const_cast<TimageData *>(image)->HasCoordinates(1)));
        EnableMenuItemByTag(refMenu, 1, IsPositionSet(Context().MapLatitude, Context().MapLongitude));
        EnableMenuItemByTag(refMenu, 2, GetFavoriteCount(Context().Favorites) > 0);
        QObject::connect(refMenu, &QMenu::aboutToShow, refMenu,
                         [this, refMenu] { CheckMenuItemByTag(refMenu, FCoord->Reference); });
        FReference->setMenu(refMenu);
        FReference->setFixedWidth(menuWidth(refMenu, FReference));

        FFavorites = new QComboBox(panel);
        FFavorites->setObjectName(QStringLiteral("coFavorites"));
        FFavorites->setFixedWidth(200);
        // Runs until GetItem returns null, so a missing source gives an empty list. The index is
        // kept as item data for looking the favourite up again.
        for (int i = 0; const TCustomLocationFavorite *favorite = Context().Favorites ? Context().Favorites->GetItem(i) : nullptr; ++i)
            FFavorites->addItem(favorite->GetName(), i);
        FFavorites->show();
        // activated comes from the user's choice, not from setCurrentIndex, so UpdateControls can
        // select an entry without writing to the condition. A favourite also brings its radius as
        // the distance when that can be converted.
        QObject::connect(FFavorites, &QComboBox::activated, FFavorites, [this](int index) {
            const TCustomLocationFavorite *favorite = Context().Favorites->GetItem(FFavorites->itemData(index).toInt());
            if (!favorite)
                return;
            FCoord->FavoriteName = favorite->GetName();
            if (FavoriteRadiusToDistance(favorite->GetRadius(), FCoord->Distance, FCoord->DistanceUnit))
                ShowDistance();
            Changed();
        });

        FDistance = newSpin(panel, 100, 2);
        FDistance->setRange(0, 1e9);
        QObject::connect(FDistance, &QDoubleSpinBox::editingFinished, FDistance, [this] {
            if (FCoord->Distance != FDistance->value()) {
                FCoord->Distance = FDistance->value();
                Changed();
            }
        });

        FUnit = newDropDownButton(panel, QStringLiteral("btnUnit"));
        auto *unitMenu = new QMenu(FUnit);
        for (int u = 0; u < 4; ++u)
            AddTaggedMenuItem(unitMenu, GetDistanceUnitCaption(u), u, [this](QAction *action) {
                const int unit = GetMenuItemTag(action);
                if (unit == FCoord->DistanceUnit)
                    return;
                // Conversion needs the old unit, so the unit is replaced after the distance. The
                // other way round, the number would be converted from the new unit into itself and
                // stay the same while its unit changed.
                FCoord->Distance = ConvertDistance(FCoord->Distance, FCoord->DistanceUnit, unit);
                FCoord->DistanceUnit = unit;
                ShowDistance();
                Changed();
            });
        QObject::connect(unitMenu, &QMenu::aboutToShow, unitMenu,
                         [this, unitMenu] { CheckMenuItemByTag(unitMenu, FCoord->DistanceUnit); });
        FUnit->setMenu(unitMenu);
        FUnit->setFixedWidth(menuWidth(unitMenu, FUnit));
        FWidgets.insert(FWidgets.end(), {FReference, FFavorites, FDistance, FUnit});
        UpdateControls();
    }

    // Shows the condition, but also corrects it: ResolveCoordinateReference may replace a
    // reference, given what the picture and the map can supply, and the name of a favourite that
    // is not in the list is cleared.
    void UpdateControls() override
    {
        ShowOperator(FCoord->Operator);
        TimageData *image = Context().Image;
        const bool imageHas = image && (image->HasCoordinates(FCoord->Destination ? 1 : 0) || image->HasCoordinates(0));
        FCoord->Reference = ResolveCoordinateReference(FCoord->Reference, imageHas,
                                                       IsPositionSet(Context().MapLatitude, Context().MapLongitude));
        const bool noFavorites = FFavorites->count() == 0;
        FReference->setText(FCoord->Reference == TImageSearchItemCoordinate::crFavorite && noFavorites
                                ? QString()
                                : GetCoordinateReferenceCaption(FCoord->Reference));
        const int index = FFavorites->findText(FCoord->FavoriteName, Qt::MatchFixedString);
        if (index < 0)
            FCoord->FavoriteName.clear();
        FFavorites->setCurrentIndex(index);
        ShowDistance();
        UpdateVisibility();
    }

protected:
    int GetOperator() const override { return FCoord->Operator; }
    void SetOperator(int op) override { FCoord->Operator = op; }
    // The position to compare with matters for equal, not equal and nearby; distance and unit for
    // nearby alone. So nearby with a favourite shows four widgets beside the operator, and
    // operators outside these three show none.
    void UpdateVisibility() override
    {
        const int op = FCoord->Operator;
        const bool reference = op == coEqual || op == coNotEqual || op == coNearby;
        FReference->setVisible(reference);
        FFavorites->setVisible(reference && FCoord->Reference == TImageSearchItemCoordinate::crFavorite);
        FDistance->setVisible(op == coNearby);
        FUnit->setVisible(op == coNearby);
    }

private:
    void ShowDistance()
    {
        FDistance->setValue(FCoord->Distance);
        FUnit->setText(GetDistanceUnitCaption(FCoord->DistanceUnit));
    }

    TImageSearchItemCoordinate *FCoord;
    QToolButton *FReference = nullptr;
    QComboBox *FFavorites = nullptr;
    QDoubleSpinBox *FDistance = nullptr;
    QToolButton *FUnit = nullptr;
};

// ---- dates -----------------------------------------------------------------

class TImageSearchItemCtrlDate : public TImageSearchItemCtrlCustom {
public:
    // DateTime counts days: the whole part is the day, the fraction the time of day. This one
    // value feeds both pickers, and each replaces its own half. The mode menu mixes two kinds of
    // entries: tags 0 to 6 are date modes, tags from 1000 up name another date field to compare
    // with.
    TImageSearchItemCtrlDate(TImageSearchItemSelectorCtrl *selector, TImageSearchItemDate *item)
        : TImageSearchItemCtrlCustom(selector, item->FieldId, item), FDate(item)
    {
        CreateOperatorButton(TOperatorTable::Compare);
        QWidget *panel = Context().Panel;
        FMode = newDropDownButton(panel, QStringLiteral("btnMode"));
        auto *menu = new QMenu(FMode);
        for (int m = 0; m < 7; ++m)
            AddTaggedMenuItem(menu, GetDateModeCaption(m), m, [this](QAction *action) {
                FDate->SetDateMode(GetMenuItemTag(action));
                ModeChosen(action->text());
            });
        menu->addSeparator();
        for (const int field : GetOtherDateFields(item->FieldId))
            AddTaggedMenuItem(menu, GetFieldCaption(field), 1000 + field, [this](QAction *action) {
                // Field 12, say, has the tag 1012; taking 1000 off gives the field back. The
                // offset keeps field numbers apart from the seven modes.
                FDate->OtherFieldId = GetMenuItemTag(action) - 1000;
                ModeChosen(action->text());
            });
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
            CheckMenuItemByTag(menu, FDate->OtherFieldId ? 1000 + FDate->OtherFieldId : FDate->DateMode);
        });
        FMode->setMenu(menu);
        FMode->setFixedWidth(menuWidth(menu, FMode));

        FDatePicker = new QDateEdit(panel);
        FDatePicker->setObjectName(QStringLiteral("edDate"));
        FDatePicker->setFixedWidth(100);
        FDatePicker->setCalendarPopup(true);
        QObject::connect(FDatePicker, &QDateEdit::editingFinished, FDatePicker, [this] {
            // Keeps the time when the date changes: 45000.75 moved ten days on becomes 45010.75,
            // still 18:00.
            const double time = FDate->DateTime - std::floor(FDate->DateTime);
            FDate->DateTime = std::floor(platform::FromQDateTime(QDateTime(FDatePicker->date(), QTime(0, 0)))) + time;
            Changed();
        });
        FTimePicker = new QTimeEdit(panel);
        FTimePicker->setObjectName(QStringLiteral("edTime"));
        FTimePicker->setFixedWidth(100);
        FTimePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        QObject::connect(FTimePicker, &QTimeEdit::editingFinished, FTimePicker, [this] {
            const QTime t = FTimePicker->time();
            // The mirror case: the day stays and the fraction is replaced, so 45000.75 set to
            // 06:00 becomes 45000.25.
            FDate->DateTime = std::floor(FDate->DateTime) + platform::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
            Changed();
        });
        FYear = new QComboBox(panel);
        FYear->setObjectName(QStringLiteral("coYear"));
        FYear->setFixedWidth(60);
        for (int y = YearListFirst; y >= YearListLast; --y)
            FYear->addItem(QString::number(y));
        QObject::connect(FYear, &QComboBox::activated, FYear, [this](int index) {
            FDate->Year = uint16_t(FYear->itemText(index).toInt());
            Changed();
        });
        FMonth = new QComboBox(panel);
        FMonth->setObjectName(QStringLiteral("coMonth"));
        int widest = 0;
        for (int m = 1; m <= 12; ++m) {
            FMonth->addItem(GetMonthEntryText(m), m);
            widest = std::max(widest, FMonth->fontMetrics().horizontalAdvance(GetMonthEntryText(m)));
        }
        FMonth->setFixedWidth(widest + 30);
        QObject::connect(FMonth, &QComboBox::activated, FMonth, [this](int index) {
            FDate->Month = FMonth->itemData(index).toInt();
            Changed();
        });
        FWidgets.insert(FWidgets.end(), {FMode, FDatePicker, FTimePicker, FYear, FMonth});
        UpdateControls();
    }

    void UpdateControls() override
    {
        ShowOperator(FDate->Operator);
        // The other field is put aside and restored, so that whatever SetDateMode does to it, the
        // condition keeps it.
        const int other = FDate->OtherFieldId;
        FDate->SetDateMode(FDate->DateMode);
        FDate->OtherFieldId = other;
        FMode->setText(other ? GetFieldCaption(other) : GetDateModeCaption(FDate->DateMode));
        FYear->setCurrentIndex(YearEntryIndex(FDate->Year));
        // Months outside 1 to 12 show the nearest entry: 0 gives index 0, 14 gives 11. The
        // condition keeps its number.
        FMonth->setCurrentIndex(std::clamp(FDate->Month, 1, 12) - 1);
        FDatePicker->setDate(platform::ToQDateTime(FDate->DateTime).date());
        // floor keeps the fraction at 0 or above for dates before day 0 too. 0.75 gives 64,800,000
        // ms, 18:00. A fraction just under 1 can round up to 86,400,000, which is no valid time of
        // day; the remainder turns it into 0.
        const double fraction = FDate->DateTime - std::floor(FDate->DateTime);
        FTimePicker->setTime(QTime::fromMSecsSinceStartOfDay(int(std::lround(fraction * 86400000.0)) % 86400000));
        UpdateVisibility();
    }

protected:
    int GetOperator() const override { return FDate->Operator; }
    void SetOperator(int op) override { FDate->Operator = op; }
    // GetDateRowVisibility names a single value control, so at most one of the four editors is
    // visible.
    void UpdateVisibility() override
    {
        const TDateRowVisibility v = GetDateRowVisibility(FDate->Operator, FDate->DateMode, FDate->OtherFieldId);
        FMode->setVisible(v.ModeButton);
        FDatePicker->setVisible(v.Value == TDateValueControl::Date);
        FTimePicker->setVisible(v.Value == TDateValueControl::Time);
        FYear->setVisible(v.Value == TDateValueControl::Year);
        FMonth->setVisible(v.Value == TDateValueControl::Month);
    }

private:
    // Common end of both kinds of menu entry. The caller has already changed the condition, from
    // which UpdateVisibility works; the restack closes or opens the room of the editors.
    void ModeChosen(const QString &caption)
    {
        FMode->setText(caption);
        UpdateVisibility();
        Context().Restack();
        Changed();
    }

    TImageSearchItemDate *FDate;
    QToolButton *FMode = nullptr;
    QDateEdit *FDatePicker = nullptr;
    QTimeEdit *FTimePicker = nullptr;
    QComboBox *FYear = nullptr;
    QComboBox *FMonth = nullptr;
};

// ---- numbers ---------------------------------------------------------------

class TImageSearchItemCtrlNumeric : public TImageSearchItemCtrlCustom {
public:
    // Numbers are kept in a stored unit and edited in a shown one, which Imperial can change; the
    // conversions stand between FEdit and the condition. With presets, a list of exposure times
    // goes before the edit box, and the two follow each other.
    TImageSearchItemCtrlNumeric(TImageSearchItemSelectorCtrl *selector, TImageSearchItemNumeric *item,
                                bool presets = false)
        : TImageSearchItemCtrlCustom(selector, item->FieldId, item), FNumeric(item)
    {
        CreateOperatorButton(TOperatorTable::Compare);
        QWidget *panel = Context().Panel;
        if (presets) {
            FPresets = new QComboBox(panel);
            FPresets->setObjectName(QStringLiteral("coPresets"));
            int widest = 0;
            for (const double seconds : ExposureTimePresets()) {
                FPresets->addItem(ExposureTimePresetText(seconds), seconds);
                widest = std::max(widest, FPresets->fontMetrics().horizontalAdvance(ExposureTimePresetText(seconds)));
            }
            FPresets->setFixedWidth(widest + 30);
            QObject::connect(FPresets, &QComboBox::activated, FPresets, [this](int index) {
                SetValue(FPresets->itemData(index).toDouble());
                Changed();
            });
            FWidgets.push_back(FPresets);
        }
        // Exposure times need the six decimals: 1/8000 s is 0.000125 and would become 0.00 with
        // two.
        FEdit = newSpin(panel, presets ? 80 : 100, presets ? 6 : 2);
        QObject::connect(FEdit, &QDoubleSpinBox::editingFinished, FEdit, [this] {
            const double stored = NumericShownToStored(FNumeric->FieldId, Context().Imperial, FEdit->value());
            if (stored != FNumeric->Value) {
                FNumeric->Value = stored;
                Changed();
            }
        });
        if (FPresets)
            QObject::connect(FEdit, &QDoubleSpinBox::valueChanged, FEdit,
                             [this](double value) { FPresets->setCurrentIndex(FindExposureTimePreset(value)); });
        FLabel = new QLabel(GetNumericUnitLabel(item->FieldId, Context().Imperial), panel);
        FLabel->setObjectName(QStringLiteral("lblUnit"));
        FLabel->adjustSize();
        FLabel->show();
        FWidgets.insert(FWidgets.end(), {FEdit, FLabel});
        UpdateControls();
    }

    // Stores a value in the stored unit and shows it in the shown unit.
    void SetValue(double value)
    {
        FNumeric->Value = value;
        FEdit->setValue(NumericStoredToShown(FNumeric->FieldId, Context().Imperial, value));
        // Not left to valueChanged alone: it is not emitted when the number stays the same, as for
        // a 0 in a new box, and the list would then keep its first entry, selected on filling.
        if (FPresets)
            FPresets->setCurrentIndex(FindExposureTimePreset(FEdit->value()));
    }

    void UpdateControls() override
    {
        // A value that counts as unset turns the condition into the is-empty comparison with value
        // 0. This comes before ShowOperator, which must show the new operator.
        if (IsNumericValueUnset(FNumeric->FieldId, FNumeric->Value)) {
            FNumeric->Operator = cmpIsEmpty;
            FNumeric->Value = 0;
        }
        ShowOperator(FNumeric->Operator);
        SetValue(FNumeric->Value);
    }

protected:
    int GetOperator() const override { return FNumeric->Operator; }
    void SetOperator(int op) override { FNumeric->Operator = op; }
    void UpdateVisibility() override
    {
        const bool value = CompareOperatorNeedsValue(FNumeric->Operator);
        FEdit->setVisible(value);
        FLabel->setVisible(value);
        if (FPresets)
            FPresets->setVisible(value);
    }

private:
    TImageSearchItemNumeric *FNumeric;
    QComboBox *FPresets = nullptr;
    QDoubleSpinBox *FEdit = nullptr;
    QLabel *FLabel = nullptr;
};

class TImageSearchItemCtrlRating : public TImageSearchItemCtrlCustom {
public:
    // Ratings 1 to 5 sit at the index equal to their number, after an entry of value 0. The
    // condition is numeric like the other numbers, but picked from a list and stored without unit
    // conversion.
    TImageSearchItemCtrlRating(TImageSearchItemSelectorCtrl *selector, TImageSearchItemNumeric *item)
        : TImageSearchItemCtrlCustom(selector, fiRating, item), FNumeric(item)
    {
        CreateOperatorButton(TOperatorTable::Compare);
        FList = new QComboBox(Context().Panel);
        FList->setObjectName(QStringLiteral("coRating"));
        FList->addItem(GetUiText(1170), 0);
        for (int i = 1; i <= 5; ++i)
            FList->addItem(QString::number(i), i);
        FList->setFixedWidth(FList->fontMetrics().horizontalAdvance(GetUiText(1170)) + 40);
        FList->show();
        QObject::connect(FList, &QComboBox::activated, FList, [this](int index) {
            FNumeric->Value = FList->itemData(index).toInt();
            Changed();
        });
        FWidgets.push_back(FList);
        UpdateControls();
    }
    void UpdateControls() override
    {
        ShowOperator(FNumeric->Operator);
        // The list holds whole ratings, so the condition itself is rounded to match, halves away
        // from zero: 3.5 becomes 4.
        FNumeric->Value = double(std::llround(FNumeric->Value));
        FList->setCurrentIndex(RatingEntryOfValue(FNumeric->Value));
    }

protected:
    int GetOperator() const override { return FNumeric->Operator; }
    void SetOperator(int op) override { FNumeric->Operator = op; }
    void UpdateVisibility() override { FList->setVisible(CompareOperatorNeedsValue(FNumeric->Operator)); }

private:
    TImageSearchItemNumeric *FNumeric;
    QComboBox *FList = nullptr;
};

// The condition kind a field-menu tag creates.
int kindOfTag(int tag)
{
    switch (tag) {
    case fiCoordinates:
    case fiGpsDestCoordinates:
        return skCoordinate;
    case rkFileName:
    case rkAllTextFields:
        return skText;
    case rkFileType:
        return skFileType;
    case rkGroup:
        return skGroup;
    case rkWuroUser:
        return skWuroUser;
    default:
        break;
    }
    // Tags left over here that are no field give -1, and FieldMenuClick then leaves the row alone.
    if (tag < ImageDataFieldFirst || tag > ImageDataFieldLast)
        return -1;
    switch (GetFieldValueKind(tag)) {
    case TImageDataValueKind::Text:
    case TImageDataValueKind::MultiLineText:
    case TImageDataValueKind::LineList:
        return skText;
    case TImageDataValueKind::DateTime:
        return skDate;
    case TImageDataValueKind::Number:
        return skNumeric;
    default:
        // Exposure time is let in as a number even when its value kind is not listed above; other
        // such fields get -1.
        return tag == fiExposureTime ? skNumeric : -1;
    }
}

// Sets a new item on the tag's field.
void initNewItem(TCustomImageSearchItem *item, int tag)
{
    // The casts rely on the item having been made with the kind that kindOfTag gives for this same
    // tag. File type, group and user conditions need no field.
    switch (item->GetKind()) {
    case skCoordinate:
        static_cast<TImageSearchItemCoordinate *>(item)->Destination = tag == fiGpsDestCoordinates;
        break;
    case skText: {
        auto *text = static_cast<TImageSearchItemText *>(item);
        text->FileName = tag == rkFileName;
        text->AllTextFields = tag == rkAllTextFields;
        text->FieldId = tag < rkEmptyRow ? tag : 0;
        break;
    }
    case skDate:
        static_cast<TImageSearchItemDate *>(item)->FieldId = tag;
        break;
    case skNumeric:
        static_cast<TImageSearchItemNumeric *>(item)->FieldId = tag;
        break;
    default:
        break;
    }
}

} // namespace

// ---- the row selector ------------------------------------------------------

TImageSearchItemSelectorCtrl::TImageSearchItemSelectorCtrl(TImageSearchItemCtrlGroup *group,
                                                           TCustomImageSearchItem *item)
    : FGroup(group)
{
    // The caption comes last: it depends on the key of the control made just before, and may be
    // looked up in the menu.
    FFieldButton = newDropDownButton(Context().Panel, QStringLiteral("btnField"));
    BuildFieldMenu();
    MakeCtrl(item);
    UpdateCaption();
}

// The value control goes first, while the selector it refers to is still whole.
TImageSearchItemSelectorCtrl::~TImageSearchItemSelectorCtrl()
{
    FCtrl.reset();
    discardWidget(FFieldButton);
}

const TImageSearchEditorContext &TImageSearchItemSelectorCtrl::Context() const { return FGroup->GroupContext(); }

// Also answers while FCtrl is null, in the middle of FieldMenuClick or TemplateMenuClick, when the
// row counts as empty.
int TImageSearchItemSelectorCtrl::GetRowKey() const { return FCtrl ? FCtrl->GetRowKey() : rkEmptyRow; }

// The menu is built once per row; ticks and templates are brought up to date on each opening.
// Field entries go through FieldMenuClick with the row key they lead to as the tag, so the entry
// to tick is found by GetRowKey().
void TImageSearchItemSelectorCtrl::BuildFieldMenu()
{
    FFieldMenu = new QMenu(FFieldButton);
    const auto onField = [this](QAction *action) { FieldMenuClick(GetMenuItemTag(action)); };
    AddTaggedMenuItem(FFieldMenu, GetUiText(1070), rkFileName, onField);
    AddTaggedMenuItem(FFieldMenu, GetUiText(1071), rkFileType, onField);
    QMenu *groups[7];
    for (int g = 0; g < 7; ++g) {
        groups[g] = FFieldMenu->addMenu(GetUiText(quint16(1063 + g)));
        groups[g]->setObjectName(QStringLiteral("mnuFieldGroup%1").arg(g + 1));
    }
    int widestField = 0;
    for (int id = ImageDataFieldFirst; id <= ImageDataFieldLast; ++id) {
        const int group = int(GetFieldGroup(id));
        if (group < 1 || group > 7)
            continue;
        AddTaggedMenuItem(groups[group - 1], GetFieldCaption(id), id, onField);
        widestField = std::max(widestField, FFieldButton->fontMetrics().horizontalAdvance(GetFieldCaption(id, true)));
    }
    // The standard and the community edition both offer the community user.
    AddTaggedMenuItem(FFieldMenu, GetUiText2(98), rkWuroUser, onField);
    AddTaggedMenuItem(FFieldMenu, GetUiText(1072), rkAllTextFields, onField);
    FTemplateMenu = FFieldMenu->addMenu(GetUiText(1108));
    FTemplateMenu->setObjectName(QStringLiteral("mnuTemplate"));
    // Limits nesting: a group at level 2 or deeper offers no further group.
    if (FGroup->GetGroupItem()->GetLevel() < 2) {
        FFieldMenu->addSeparator();
        AddTaggedMenuItem(FFieldMenu, GetUiText(1073), rkGroup, onField);
    }
    FFieldMenu->addSeparator();
    FRemoveItem = AddTaggedMenuItem(FFieldMenu, GetUiText(1074), rkRemove, [this](QAction *) { RemoveClick(); });
    QObject::connect(FFieldMenu, &QMenu::aboutToShow, FFieldMenu, [this] {
        UpdateMenuChecks();
        UpdateTemplateMenu();
    });
    FFieldButton->setMenu(FFieldMenu);
    FFieldButton->setFixedWidth(
        std::max(widestField, GetMaxMenuCaptionWidth(FFieldMenu, FFieldButton->fontMetrics())) + 30);
}

void TImageSearchItemSelectorCtrl::UpdateMenuChecks()
{
    // INT_MIN stands for no menu entry, so an empty row shows no tick.
    CheckMenuItemByTag(FFieldMenu, GetRowKey() == rkEmptyRow ? INT_MIN : GetRowKey());
    // "Remove" is no choice to tick.
    FRemoveItem->setCheckable(false);
    FRemoveItem->setEnabled(GetRowKey() != rkEmptyRow);
}

void TImageSearchItemSelectorCtrl::UpdateTemplateMenu()
{
    FTemplateMenu->clear();
    const TImageSearch *templates = Context().Templates;
    const int count = templates ? templates->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        const TImageSearchItemsGroup *group = templates->GetItem(i);
        QAction *action = FTemplateMenu->addAction(templates->GetName(i));
        QObject::connect(action, &QAction::triggered, action, [this, group] { TemplateMenuClick(*group); });
    }
    if (count == 0)
        FTemplateMenu->addAction(QStringLiteral("dummy"));
    FTemplateMenu->setEnabled(count > 0);
}

// Picks the value part for a condition; a null item or an unlisted kind gets the dummy. Callers
// that replace a condition have reset FCtrl first, so no old control outlives its item.
void TImageSearchItemSelectorCtrl::MakeCtrl(TCustomImageSearchItem *item)
{
    if (!item) {
        FCtrl = std::make_unique<TImageSearchItemCtrlDummy>(this);
        return;
    }
    switch (item->GetKind()) {
    case skGroup:
        FCtrl = std::make_unique<TImageSearchItemCtrlGroup>(this, &Context(), static_cast<TImageSearchItemsGroup *>(item));
        break;
    case skFileType:
        FCtrl = std::make_unique<TImageSearchItemCtrlFiletype>(this, static_cast<TImageSearchItemFiletype *>(item));
        break;
    case skText: {
        auto *text = static_cast<TImageSearchItemText *>(item);
        const int key = text->AllTextFields ? rkAllTextFields : text->FileName ? rkFileName : text->FieldId;
        FCtrl = std::make_unique<TImageSearchItemCtrlText>(this, key, text);
        break;
    }
    case skCoordinate:
        FCtrl = std::make_unique<TImageSearchItemCtrlCoordinate>(this, static_cast<TImageSearchItemCoordinate *>(item));
        break;
    case skDate:
        FCtrl = std::make_unique<TImageSearchItemCtrlDate>(this, static_cast<TImageSearchItemDate *>(item));
        break;
    case skWuroUser:
        FCtrl = std::make_unique<TImageSearchItemCtrlWuroUser>(this, static_cast<TImageSearchItemWuroUser *>(item));
        break;
    case skNumeric: {
        auto *numeric = static_cast<TImageSearchItemNumeric *>(item);
        if (numeric->FieldId == fiRating)
            FCtrl = std::make_unique<TImageSearchItemCtrlRating>(this, numeric);
        else
            FCtrl = std::make_unique<TImageSearchItemCtrlNumeric>(this, numeric, numeric->FieldId == fiExposureTime);
        break;
    }
    default:
        FCtrl = std::make_unique<TImageSearchItemCtrlDummy>(this);
        break;
    }
}

void TImageSearchItemSelectorCtrl::UpdateCaption()
{
    const int key = GetRowKey();
    if (key >= ImageDataFieldFirst && key <= ImageDataFieldLast)
        FFieldButton->setText(GetFieldCaption(key, true));
    else if (key == rkEmptyRow)
        FFieldButton->setText(QString());
    else
        FFieldButton->setText(GetMenuCaptionByTag(FFieldMenu, key));
}

// Replaces the row's condition by a new one of the chosen field, at the same place in the group.
// Choosing the current field again returns early and so keeps the entered values.
void TImageSearchItemSelectorCtrl::FieldMenuClick(int tag)
{
    if (tag == GetRowKey())
        return;
    const int kind = kindOfTag(tag);
    if (kind < 0)
        return;
    TImageSearchItemsGroup *group = FGroup->GetGroupItem();
    // Read now, because after FCtrl.reset() GetRowKey() answers rkEmptyRow in any case.
    const bool wasEmpty = GetRowKey() == rkEmptyRow;
    int position = group->GetCount();
    TCustomImageSearchItem *old = FCtrl ? FCtrl->GetItem() : nullptr;
    // The control holds a bare pointer to the condition and is destroyed before it.
    FCtrl.reset();
    if (old) {
        // The place is taken before the deletion, which removes the condition from its group: B in
        // A, B, C gives 1, and inserting at 1 into A, C yields A, new, C.
        position = old->GetIndex();
        delete old;
    }
    TCustomImageSearchItem *item = group->InsertNewItem(position, kind);
    initNewItem(item, tag);
    if (Context().UseImageValuesForNewRows && Context().Image && kind != skGroup)
        item->AssignFromImage(Context().Image);
    MakeCtrl(item);
    UpdateCaption();
    // The row just used was the empty one at the end; the group needs a new one for further
    // conditions.
    if (wasEmpty)
        FGroup->AddEmptyRow();
    Context().Restack();
    Context().ConditionChanged(kind == skFileType || kind == skGroup ? nullptr : item);
    Context().LayoutChanged();
}

// Puts copies of the template's conditions into the group: the first takes over this row, the
// others get new rows below it. Conditions and rows advance together: in a group of 2, the empty
// row at index 2 and a template of 3 give conditions and rows 2, 3 and 4, then a new empty row 5.
void TImageSearchItemSelectorCtrl::TemplateMenuClick(const TImageSearchItemsGroup &templ)
{
    TImageSearchItemsGroup *group = FGroup->GetGroupItem();
    if (templ.GetCount() == 0)
        return; // the row keeps what it has
    const bool wasEmpty = GetRowKey() == rkEmptyRow;
    int position = group->GetCount();
    TCustomImageSearchItem *old = FCtrl ? FCtrl->GetItem() : nullptr;
    FCtrl.reset();
    if (old) {
        position = old->GetIndex();
        delete old;
    }
    int rowIndex = FGroup->IndexOfRow(this);
    for (int n = 0; n < templ.GetCount(); ++n) {
        const TCustomImageSearchItem *source = templ.GetItem(n);
        TCustomImageSearchItem *copy = group->InsertNewItem(position + n, source->GetKind());
        copy->CopyFrom(*source);
        if (n == 0) {
            MakeCtrl(copy);
            UpdateCaption();
        } else {
            FGroup->InsertRow(rowIndex + n, copy);
        }
    }
    if (wasEmpty)
        FGroup->AddEmptyRow();
    Context().Restack();
    Context().ConditionChanged(nullptr);
    Context().LayoutChanged();
}

void TImageSearchItemSelectorCtrl::RemoveClick()
{
    if (GetRowKey() == rkEmptyRow)
        return;
    // Taken before RemoveRow, as this object no longer exists afterwards; the context belongs to
    // the editor and stays.
    const TImageSearchEditorContext &context = Context();
    FGroup->RemoveRow(this); // frees this row
    context.Restack();
    context.LayoutChanged();
    context.ConditionChanged(nullptr);
}

// A group's row is one node: field button and group header share one place, and the group's rows
// follow as children. Other rows are leaves.
TSearchRowNode TImageSearchItemSelectorCtrl::LayoutNode() const
{
    if (auto *group = dynamic_cast<TImageSearchItemCtrlGroup *>(FCtrl.get()))
        return group->LayoutNode();
    return {FFieldButton->sizeHint().height(), false, {}};
}

// Takes one place for this row and lets a group consume those of its rows, advancing the caller's
// iterator. The order must match that of LayoutNode, from which the places were computed.
void TImageSearchItemSelectorCtrl::Place(std::vector<TSearchRowPlace>::const_iterator &place)
{
    const TSearchRowPlace &p = *place++;
    FFieldButton->setGeometry(p.Left, p.Top, FFieldButton->width(), p.Height);
    if (auto *group = dynamic_cast<TImageSearchItemCtrlGroup *>(FCtrl.get())) {
        group->Place(p.Left + FFieldButton->width() + 2, p.Top, p.Height);
        group->PlaceRows(place);
    } else if (FCtrl) {
        FCtrl->Place(p.Left + FFieldButton->width() + 2, p.Top, p.Height);
    }
}

// ---- groups ----------------------------------------------------------------

TImageSearchItemCtrlGroup::TImageSearchItemCtrlGroup(TImageSearchItemSelectorCtrl *selector,
                                                     const TImageSearchEditorContext *context,
                                                     TImageSearchItemsGroup *group)
    : TImageSearchItemCtrlCustom(selector, rkGroup, group), FContext(context)
{
    FHeader = newDropDownButton(context->Panel, QStringLiteral("btnGroupHeader"));
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    FModeMenu = new QMenu(FHeader);
    const QString format = QStringLiteral("%1 (%2)");
    AddTaggedMenuItem(FModeMenu, format.arg(QStringLiteral("AND"), GetUiText(1061)), 0, [this](QAction *action) {
        SetMode(GetMenuItemTag(action));
        FContext->ConditionChanged(GetGroupItem());
    });
    AddTaggedMenuItem(FModeMenu, format.arg(QStringLiteral("OR"), GetUiText(1062)), 1, [this](QAction *action) {
        SetMode(GetMenuItemTag(action));
        FContext->ConditionChanged(GetGroupItem());
    });
    QObject::connect(FModeMenu, &QMenu::aboutToShow, FModeMenu,
                     [this] { CheckMenuItemByTag(FModeMenu, GetGroupItem()->IsOr() ? 1 : 0); });
    FHeader->setMenu(FModeMenu);
    FWidgets.push_back(FHeader);
    for (int i = 0; i < group->GetCount(); ++i)
        FRows.push_back(std::make_unique<TImageSearchItemSelectorCtrl>(this, group->GetItem(i)));
    AddEmptyRow();
    UpdateControls();
}

// The rows go while the group is still whole, since they reach the context through it.
TImageSearchItemCtrlGroup::~TImageSearchItemCtrlGroup() { FRows.clear(); }

TImageSearchItemsGroup *TImageSearchItemCtrlGroup::GetGroupItem() const
{
    return static_cast<TImageSearchItemsGroup *>(FItem);
}

// Keeps one empty row at the end, through which new conditions are added; returns null when it is
// there already.
TImageSearchItemSelectorCtrl *TImageSearchItemCtrlGroup::AddEmptyRow()
{
    if (!FRows.empty() && FRows.back()->GetRowKey() == rkEmptyRow)
        return nullptr;
    FRows.push_back(std::make_unique<TImageSearchItemSelectorCtrl>(this, nullptr));
    return FRows.back().get();
}

// Adds a row for a condition that is already in the group; the group's own item list is not
// touched. The index is clamped to the range from 0 to the row count.
TImageSearchItemSelectorCtrl *TImageSearchItemCtrlGroup::InsertRow(int index, TCustomImageSearchItem *item)
{
    index = std::clamp(index, 0, int(FRows.size()));
    auto row = std::make_unique<TImageSearchItemSelectorCtrl>(this, item);
    TImageSearchItemSelectorCtrl *result = row.get();
    FRows.insert(FRows.begin() + index, std::move(row));
    return result;
}

int TImageSearchItemCtrlGroup::IndexOfRow(const TImageSearchItemSelectorCtrl *row) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].get() == row)
            return int(i);
    return -1;
}

// The condition is read from the row before the row is freed. The row leaves FRows before it is
// destroyed, so a restack meanwhile cannot reach it, and the condition is deleted last, when no
// control points to it. With a null item, delete does nothing.
void TImageSearchItemCtrlGroup::RemoveRow(TImageSearchItemSelectorCtrl *row)
{
    const int index = IndexOfRow(row);
    if (index < 0)
        return;
    TCustomImageSearchItem *item = row->GetCtrl() ? row->GetCtrl()->GetItem() : nullptr;
    std::unique_ptr<TImageSearchItemSelectorCtrl> taken = std::move(FRows[size_t(index)]);
    FRows.erase(FRows.begin() + index);
    taken.reset();
    delete item; // leaves the group; a group takes its subtree with it
}

// Mode 1 means OR, other numbers AND, both for the condition and the header text. Reporting the
// change is left to the menu handlers, so UpdateControls can use this too.
void TImageSearchItemCtrlGroup::SetMode(int mode)
{
    GetGroupItem()->SetOr(mode == 1);
    FHeader->setText(GetMenuCaptionByTag(FModeMenu, mode == 1 ? 1 : 0));
}

void TImageSearchItemCtrlGroup::Place(int left, int top, int rowHeight)
{
    FHeader->setGeometry(left, top, std::max(40, FContext->Panel->width() - left), rowHeight);
}

void TImageSearchItemCtrlGroup::UpdateControls() { SetMode(GetGroupItem()->IsOr() ? 1 : 0); }

// Passes the call down the tree: nested groups forward it in turn, and the group's AND or OR
// stays.
void TImageSearchItemCtrlGroup::ClearValue()
{
    for (const auto &row : FRows)
        if (row->GetCtrl())
            row->GetCtrl()->ClearValue();
}

void TImageSearchItemCtrlGroup::AssignFromImage(TimageData *image)
{
    for (const auto &row : FRows)
        if (row->GetCtrl())
            row->GetCtrl()->AssignFromImage(image);
}

TSearchRowNode TImageSearchItemCtrlGroup::LayoutNode() const
{
    TSearchRowNode node{FHeader->sizeHint().height(), true, {}};
    for (const auto &row : FRows)
        node.Children.push_back(row->LayoutNode());
    return node;
}

// The iterator is shared by reference through the recursion, so after a nested group it stands at
// the next row of this one.
void TImageSearchItemCtrlGroup::PlaceRows(std::vector<TSearchRowPlace>::const_iterator &place)
{
    for (const auto &row : FRows)
        row->Place(place);
}

// ---- the editor ------------------------------------------------------------

bool TResizeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Returning the base result lets the panel still handle its own resize.
    if (event->type() == QEvent::Resize && FOnResize)
        FOnResize();
    return QObject::eventFilter(watched, event);
}

// Sets up the context and the resize watcher but no rows: those come with Rebuild, and until then
// Relayout returns at once. FMRU must exist before the rows, as they get its bare pointer from the
// context.
TImageSearchControls::TImageSearchControls(TImageSearchItemsGroup *group, const TOptions &options, QWidget *panel)
    : FGroup(group)
{
    FMRU = std::make_unique<TImageSearchItemsMRU>(options.SettingsFileName, options.SectionPrefix);
    FContext.Imperial = options.Imperial;
    FContext.MapLatitude = options.MapLatitude;
    FContext.MapLongitude = options.MapLongitude;
    FContext.Favorites = options.Favorites;
    FContext.Image = options.Image;
    FContext.MRU = FMRU.get();
    FContext.Templates = options.Templates;
    FContext.Panel = panel;
    FContext.Restack = [this] { Relayout(); };
    // Value boxes and headers reach the panel's right edge, wherever it goes.
    FResizeWatcher = std::make_unique<TResizeWatcher>([this] { Relayout(); });
    panel->installEventFilter(FResizeWatcher.get());
}

// The watcher goes first, so a resize during the teardown starts no layout. The rows go before
// FMRU, because a value box that loses the focus while being discarded can still write its text to
// the history, which FMRU saves when destroyed.
TImageSearchControls::~TImageSearchControls()
{
    FResizeWatcher.reset();
    FRoot.reset();
    FMRU.reset();
}

// The old rows are gone before the new ones are made. FRoot stays null during the construction, so
// the restacks the new rows ask for do nothing, and one Relayout at the end places them.
void TImageSearchControls::Rebuild()
{
    FRoot.reset();
    FRoot = std::make_unique<TImageSearchItemCtrlGroup>(nullptr, &FContext, FGroup);
    Relayout();
}

// Computes places from the tree of row heights, then hands them out. The first place is that of
// the root's header, and the rest go to the rows in the order of LayoutNode.
void TImageSearchControls::Relayout()
{
    if (!FRoot)
        return;
    const std::vector<TSearchRowPlace> places = StackSearchRows(FRoot->LayoutNode());
    auto place = places.cbegin();
    FRoot->Place(place->Left, place->Top, place->Height);
    ++place;
    FRoot->PlaceRows(place);
}

void TImageSearchControls::SetOnChange(std::function<void(TCustomImageSearchItem *)> handler)
{
    FContext.OnConditionChange = std::move(handler);
}

void TImageSearchControls::SetOnLayoutChange(std::function<void()> handler)
{
    FContext.OnLayoutChange = std::move(handler);
}

// Gives a null rectangle until Rebuild has run. right() is the last column inside, so a header at
// x = 0 of width 400 gives 399, and adding 1 makes the full width. The bottom is computed from the
// tree, not read from widgets.
QRect TImageSearchControls::GetExtent() const
{
    if (!FRoot)
        return {};
    const int bottom = SearchRowsBottom(FRoot->LayoutNode());
    return QRect(0, 0, FRoot->Header()->geometry().right() + 1, bottom);
}

// The rows report nothing themselves; one call with a null item tells of the change as a whole.
void TImageSearchControls::ClearAllValues()
{
    if (FRoot)
        FRoot->ClearValue();
    FContext.ConditionChanged(nullptr);
}

void TImageSearchControls::AssignFromImage(TimageData *image)
{
    if (FRoot)
        FRoot->AssignFromImage(image);
    FContext.ConditionChanged(nullptr);
}
