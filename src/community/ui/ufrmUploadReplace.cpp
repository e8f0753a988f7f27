// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmUploadReplace.h"

#include "community/ImageCommunity.h"
#include "community/ImageCommunitySync.h"
#include "community/UploadRules.h"
#include "community/ui/CommunityWidgets.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "settings/Settings.h"

#include "ui_ufrmUploadReplace.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

namespace {

// Every action combo has this width; wrapped texts leave 48 pixels of it.
constexpr int ActionComboWidth = 200;
// ArrowIcon's points are laid out for a 16 pixel square, and SetItemHeight takes this as its lower
// limit so that an icon fits its item. Another size needs new points there.
constexpr int IconSize = 16;
// A remote preview larger than this is not loaded.
constexpr qint64 MaxPreviewBytes = 16 * 1024 * 1024;

// AddWrappedItem reserves an item's height with the same kind of measurement. If the two differed,
// wrapped lines would be drawn taller or shorter than the room kept for them.
int LineHeight(const QFontMetrics &metrics) { return metrics.boundingRect(QStringLiteral("XXXX")).height(); }

// An arrow across the icon: pointing right (to the server's column), left
// (to the local column) or both ways.
QPixmap ArrowIcon(bool left, bool right, const QColor &color)
{
    QPixmap pixmap(IconSize, IconSize);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
    // The heads are filled without an outline; the 2 pixel pen of the shaft would widen them
    // beyond the points given.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (right)
        painter.drawPolygon(QPolygonF({QPointF(15, 8), QPointF(9.5, 3), QPointF(9.5, 13)}));
    if (left)
        painter.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(6.5, 3), QPointF(6.5, 13)}));
    return pixmap;
}

// The popup's items, drawn like the closed combo's.
class TActionItemDelegate : public QStyledItemDelegate {
public:
    explicit TActionItemDelegate(TConflictActionCombo &combo) : QStyledItemDelegate(&combo), FCombo(combo) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        // initStyleOption copies the item's text into the option, so the text can only be cleared
        // after it. The style then draws just the background and the selection, and DrawActionItem
        // adds the text once.
        initStyleOption(&background, index);
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        painter->save();
        painter->setPen(option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // Qt::UserRole is where addItem put the action, so the icon follows from the item itself
        // and not from its position in the list.
        DrawActionItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                       index.data(Qt::UserRole).toInt());
        painter->restore();
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Every item gets the height of the tallest one, which AddWrappedItem has raised on the
        // combo, plus 4 pixels. The height the base class works out is ignored; only its width is
        // used.
        return {QStyledItemDelegate::sizeHint(option, index).width(), FCombo.ItemHeight() + 4};
    }

private:
    TConflictActionCombo &FCombo;
};

// The layout that holds the button, searched from the given one down.
QBoxLayout *LayoutHolding(QLayout *layout, QWidget *button)
{
    // The recursion below hands in null for items that are widgets or spacers, and the search ends
    // here for them.
    if (!layout)
        return nullptr;
    // indexOf looks at a layout's direct items only, hence the descent into nested ones. A layout
    // that is no QBoxLayout is searched through but not returned, since the caller needs
    // insertWidget with an index.
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(button) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout *found = LayoutHolding(layout->itemAt(i)->layout(), button))
            return found;
    return nullptr;
}

QString SizeText(int width, int height) { return QStringLiteral("%1x%2").arg(width).arg(height); }

// Collects a download, refusing bytes beyond the limit (the transfer then fails).
class TLimitedBuffer : public QBuffer {
public:
    explicit TLimitedBuffer(qint64 limit) : FLimit(limit) {}

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        // The check comes before the write, so the buffer does not grow past the limit. With
        // 16777000 bytes held and a limit of 16777216, a block of 216 bytes is still stored; one
        // of 217 is refused whole with -1.
        return size() + length > FLimit ? -1 : QBuffer::writeData(data, length);
    }

private:
    qint64 FLimit;
};

} // namespace

// --- Action combos -------------------------------------------------------------------

TConflictActionCombo::TConflictActionCombo(QWidget *parent) : QComboBox(parent)
{
    // AddWrappedItem reads the combo's width while the dialog is still being built. Fixing it here
    // makes that 200 before any layout has run, which leaves 152 pixels for a line.
    setFixedWidth(ActionComboWidth);
    // A view does not take ownership of its delegate; the combo does as its parent, so the
    // delegate's reference to the combo needs no further care.
    setItemDelegate(new TActionItemDelegate(*this));
}

void TConflictActionCombo::SetItemHeight(int height)
{
    FItemHeight = std::max(height, IconSize);
    // sizeHint depends on the item height, and the surrounding layout asks for it again only when
    // told.
    updateGeometry();
}

// Index -1, a combo without a current item, gives an invalid QVariant and so 0, which cannot be
// told from an action numbered 0.
int TConflictActionCombo::Action(int index) const { return itemData(index).toInt(); }

void TConflictActionCombo::SelectAction(int action)
{
    // findData returns -1 for an action this field does not offer. Passing that on would leave the
    // combo blank, and btnOkClick would then write action 0.
    const int index = findData(action);
    setCurrentIndex(std::max(index, 0));
}

// The closed combo must hold the tallest item as well: three lines of 14 pixels make an item
// height of 42 and a hint of 52.
QSize TConflictActionCombo::sizeHint() const { return {ActionComboWidth, FItemHeight + 10}; }

QSize TConflictActionCombo::minimumSizeHint() const { return sizeHint(); }

const std::array<QPixmap, 3> &TConflictActionCombo::ActionIcons()
{
    // Pixmaps need a running QGuiApplication, so they are made on the first call and not as
    // globals at program start. The order is fixed: DrawActionItem picks an entry by the Index of
    // the action's icon.
    static const std::array<QPixmap, 3> icons{ArrowIcon(false, true, QColor(0x1b, 0x6a, 0xc9)),
                                              ArrowIcon(true, false, QColor(0x2e, 0x8b, 0x3a)),
                                              ArrowIcon(true, true, QColor(0xb0, 0x6a, 0x10))};
    return icons;
}

void TConflictActionCombo::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are taken out of the style's option because DrawActionItem paints them below,
    // the same way as in the popup.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The edit field's rectangle leaves out the drop-down button, so the text is centred beside
    // the arrow and not under it.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    DrawActionItem(painter, field, currentText(), Action(currentIndex()));
}

void AddWrappedItem(TConflictActionCombo &combo, const QString &text, int action, bool wrapped)
{
    const QFontMetrics metrics = combo.fontMetrics();
    const QStringList lines =
        wrapped ? WrapWords(text, combo.width() - 48,
                            [&](const QString &line) { return metrics.horizontalAdvance(line); })
                : QStringList{text};
    const int lineHeight = metrics.boundingRect(QStringLiteral("XXX")).height();
    // The division counts the whole lines that fit. With lines of 14 pixels and the initial height
    // of 16 one fits, so a text of two lines raises the height to 28. With lines of 18 pixels none
    // fits, and even a single line raises it to 18. The height only grows here, so earlier items
    // keep their room; the test for zero guards the division.
    if (lineHeight > 0 && lines.size() > combo.ItemHeight() / lineHeight)
        combo.SetItemHeight(int(lines.size()) * lineHeight);
    // The line feeds carry the wrapping to DrawActionItem, which splits at them again. The action
    // becomes the item's user data, read by Action, SelectAction and the delegate.
    combo.addItem(lines.join(u'\n'), action);
}

void DrawActionItem(QPainter &painter, const QRect &rect, const QString &text, int action)
{
    const QStringList lines = text.split(u'\n');
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = LineHeight(metrics);
    int textWidth = 0;
    for (const QString &line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const TActionIcon icon = ConflictActionIcon(action);
    const bool hasIcon = icon.Side != TActionIconSide::None;
    // Text and icon are centred as one block with a gap of 2 pixels. A text of 80 pixels with an
    // icon makes a block of 98, which starts at 51 in a rectangle from 0 to 200. An icon on the
    // left stands at 51 with the text at 69; one on the right follows the text at 133.
    const int blockWidth = textWidth + (hasIcon ? IconSize + 2 : 0);
    const int left = rect.left() + (rect.width() - blockWidth) / 2;
    const int textLeft = left + (icon.Side == TActionIconSide::Left ? IconSize + 2 : 0);
    // Lines higher than the rectangle give a negative offset, so they stick out evenly above and
    // below.
    const int top = rect.top() + (rect.height() - lineHeight * int(lines.size())) / 2;
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(textLeft, top + i * lineHeight, textWidth, lineHeight), Qt::AlignCenter, lines[i]);
    if (hasIcon) {
        const int iconLeft = icon.Side == TActionIconSide::Left ? left : textLeft + textWidth + 2;
        painter.drawPixmap(iconLeft, rect.top() + (rect.height() - IconSize) / 2,
                           TConflictActionCombo::ActionIcons()[size_t(icon.Index)]);
    }
}

// --- The dialog ----------------------------------------------------------------------

TfrmUploadReplace::TfrmUploadReplace(QWidget *owner, int imagesLeft, TSettings &settings,
                                     TImageCommunitySyncData &data, TImageCommunity &client)
    : TfrmLodestampCustomForm(owner), FSettings(settings), FData(data), FClient(client),
      FUi(std::make_unique<Ui::TfrmUploadReplace>())
{
    setObjectName(QStringLiteral("frmUploadReplace"));
    SetHelpContext(1420);
    FUi->setupUi(AddContentWidget(this));
    // The form's widgets exist only after setupUi, and the helpers called below use these
    // pointers.
    imgLocal = FUi->imgLocal;
    imgRemote = FUi->imgRemote;
    lblImageSizeLocal = FUi->lblImageSizeLocal;
    lblImageSizeRemote = FUi->lblImageSizeRemote;
    edPrivacyLocal = FUi->edPrivacyLocal;
    edPrivacyRemote = FUi->edPrivacyRemote;
    grpData = FUi->grpData;
    edPositionLocal = FUi->edPositionLocal;
    edPositionRemote = FUi->edPositionRemote;
    edCaptionLocal = FUi->edCaptionLocal;
    edCaptionRemote = FUi->edCaptionRemote;
    edDescriptionLocal = FUi->edDescriptionLocal;
    edDescriptionRemote = FUi->edDescriptionRemote;
    lbKeywordsLocal = FUi->lbKeywordsLocal;
    lbKeywordsRemote = FUi->lbKeywordsRemote;
    edCategoriesLocal = FUi->edCategoriesLocal;
    edCategoriesRemote = FUi->edCategoriesRemote;

    // The buttons come before SetTexts, which sets the captions of Skip and Accept for All.
    AddButtons(imagesLeft);
    SetTexts();
    // The visible rows are settled once, before FillImageRow, ShowRows and btnOkClick ask for
    // them. FShown has seven entries, so a larger SyncFieldCount needs a larger array.
    for (int field = 0; field < SyncFieldCount; ++field)
        FShown[size_t(field)] = ConflictRowShown(FData, field);
    FillActions();
    FillImageRow();
    FillValues();
    ShowRows();
}

TfrmUploadReplace::~TfrmUploadReplace() = default;

void TfrmUploadReplace::AddButtons(int imagesLeft)
{
    btnSkip = new QPushButton(this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    btnOkForAll = new QPushButton(this);
    btnOkForAll->setObjectName(QStringLiteral("btnOkForAll"));
    // Left to right: Skip, Accept, Accept for All, Cancel, Help.
    if (QBoxLayout *buttons = LayoutHolding(pnlBack->layout(), btnOk)) {
        // Inserting Skip moves btnOk along, so its index is looked up anew for the next button.
        // With btnOk at 1, Skip takes 1, btnOk moves to 2 and Accept for All goes to 3.
        buttons->insertWidget(buttons->indexOf(btnOk), btnSkip);
        buttons->insertWidget(buttons->indexOf(btnOk) + 1, btnOkForAll);
    }
    // The count includes the current image, so at 1 there is nothing further that the choices
    // could apply to.
    btnOkForAll->setVisible(imagesLeft > 1);
    // Accept writes the choices before the dialog closes.
    disconnect(btnOk, &QPushButton::clicked, this, nullptr);
    // The disconnect removed every clicked connection from btnOk to this dialog, so btnOkClick has
    // to close the dialog itself.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(false); });
    connect(btnOkForAll, &QPushButton::clicked, this, [this] { btnOkClick(true); });
    // Skip leaves the options untouched; its own result code lets the caller tell it from Accept
    // and Cancel.
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(mrIgnore); });
}

void TfrmUploadReplace::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    // Data without an image gives an empty name, and the title then ends after the dash.
    const QString imageFile = FData.Image() ? QFileInfo(FData.Image()->GetFileName()).fileName() : QString();
    setWindowTitle(GetUiText2(75) + QStringLiteral(" - ") + imageFile);
    grpData->setTitle(GetUiText2(76));
    const QString colon = GetUiText(909);
    const std::pair<QLabel *, int> labels[] = {
        {FUi->lblPrivacyLocal, 77},     {FUi->lblPrivacyRemote, 78},     {FUi->lblPositionLocal, 79},
        {FUi->lblPositionRemote, 80},   {FUi->lblCaptionLocal, 81},      {FUi->lblCaptionRemote, 82},
        {FUi->lblDescriptionLocal, 83}, {FUi->lblDescriptionRemote, 84}, {FUi->lblKeywordsLocal, 85},
        {FUi->lblKeywordsRemote, 86},   {FUi->lblCategoriesLocal, 149},  {FUi->lblCategoriesRemote, 150}};
    for (const auto &[label, text] : labels)
        label->setText(GetUiText2(text) + colon);
    btnSkip->setText(GetUiText2(87));
    btnOk->setText(GetUiText2(88));
    btnOkForAll->setText(GetUiText2(89));
    // The widths are measured after the captions are set, so that a long translation is not cut
    // off.
    for (QPushButton *button : {btnSkip, btnOkForAll})
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
}

TConflictActionCombo *TfrmUploadReplace::ActionCombo(int field) const
{
    // FillActions and btnOkClick use the result without a test for null, so each field below
    // SyncFieldCount needs its case here.
    switch (field) {
    case sfImage:
        return FUi->coImageAction;
    case sfPrivacy:
        return FUi->coPrivacyAction;
    case sfPosition:
        return FUi->coPositionAction;
    case sfCaption:
        return FUi->coCaptionAction;
    case sfDescription:
        return FUi->coDescriptionAction;
    case sfKeywords:
        return FUi->coKeywordsAction;
    case sfCategories:
        return FUi->coCategoriesAction;
    default:
        return nullptr;
    }
}

QList<QWidget *> TfrmUploadReplace::RowWidgets(int field) const
{
    switch (field) {
    case sfImage:
        // Only the remote side is listed: the local photo and its size stay visible when the image
        // row is hidden.
        return {imgRemote, lblImageSizeRemote, FUi->coImageAction};
    case sfPrivacy:
        return {FUi->lblPrivacyLocal, edPrivacyLocal, FUi->lblPrivacyRemote, edPrivacyRemote, FUi->coPrivacyAction};
    case sfPosition:
        return {FUi->lblPositionLocal, edPositionLocal, FUi->lblPositionRemote, edPositionRemote,
                FUi->coPositionAction};
    case sfCaption:
        return {FUi->lblCaptionLocal, edCaptionLocal, FUi->lblCaptionRemote, edCaptionRemote, FUi->coCaptionAction};
    case sfDescription:
        return {FUi->lblDescriptionLocal, edDescriptionLocal, FUi->lblDescriptionRemote, edDescriptionRemote,
                FUi->coDescriptionAction};
    case sfKeywords:
        return {FUi->lblKeywordsLocal, lbKeywordsLocal, FUi->lblKeywordsRemote, lbKeywordsRemote,
                FUi->coKeywordsAction};
    case sfCategories:
        return {FUi->lblCategoriesLocal, edCategoriesLocal, FUi->lblCategoriesRemote, edCategoriesRemote,
                FUi->coCategoriesAction};
    default:
        return {};
    }
}

void TfrmUploadReplace::FillActions()
{
    for (int field = 0; field < SyncFieldCount; ++field) {
        TConflictActionCombo *combo = ActionCombo(field);
        for (const int action : ConflictActions(field))
            AddWrappedItem(*combo, SyncActionText(action), action, ConflictActionsWrapped(field));
        // The selection follows the loop because findData sees only items already added. Without a
        // stored option the combo stays on its first item.
        if (const TImageCommunitySyncOption *option = FData.Options.Items(field))
            combo->SelectAction(option->Action);
    }
}

void TfrmUploadReplace::FillImageRow()
{
    imgLocal->LoadFile(FData.FileName());
    const QString localSize = SizeText(FData.GetWidth(), FData.GetHeight());
    lblImageSizeLocal->setText(localSize);
    const TImageCommunityImage *remote = FData.RemoteImage();
    // A hidden image row also saves the download of the remote photo.
    if (!IsRowShown(sfImage) || !remote)
        return;
    const QString remoteSize = SizeText(remote->Width, remote->Height);
    lblImageSizeRemote->setText(remoteSize);
    // Differing sizes are marked on both sides. Width and height both count, so 1600x1200 against
    // 1200x1600 is marked too.
    if (remoteSize != localSize)
        for (QLabel *label : {lblImageSizeLocal, lblImageSizeRemote}) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            label->setPalette(palette);
        }
    // The photo is fetched while the constructor still runs, so the dialog cannot appear before
    // the transfer has ended or failed.
    LoadRemotePhoto();
}

void TfrmUploadReplace::LoadRemotePhoto()
{
    // FillImageRow has already returned when there is no remote image, so the pointer is not
    // tested again.
    const QByteArray url = FData.RemoteImage()->GetUrl(2);
    // The address comes from the service's reply: only a web address is
    // fetched, and a failure leaves the view empty.
    if (!IsWebAddress(QString::fromUtf8(url)))
        return;
    TLimitedBuffer bytes(MaxPreviewBytes);
    bytes.open(QIODevice::WriteOnly);
    try {
        FClient.HttpGetToStream(url, bytes);
    } catch (const std::exception &) {
        // What arrived before the failure is dropped with the buffer, so no partial image is
        // shown. A photo over the limit is meant to end here as well.
        return;
    }
    imgRemote->LoadBytes(bytes.data());
}

void TfrmUploadReplace::FillValues()
{
    const TImageCommunityImage *remote = FData.RemoteImage();
    edPrivacyLocal->setText(PrivacyText(FData.Privacy()));
    edPrivacyRemote->setText(remote ? PrivacyText(remote->Privacy) : QString());

    const bool formatted = FSettings.CoordFormat == 1;
    // Both positions go through the same formatting, so a visible difference comes from the
    // coordinates and not from the notation.
    const auto position = [&](double latitude, double longitude) {
        return ConflictPositionText(latitude, longitude, formatted, FSettings.Language,
                                    FSettings.DisplaySexagesimalSeconds);
    };
    if (TimageData *image = FData.Image())
        edPositionLocal->setText(position(image->GetLatitude(0), image->GetLongitude(0)));
    if (remote)
        edPositionRemote->setText(position(remote->Latitude, remote->Longitude));

    edCaptionLocal->setText(FData.GetValue(ssLocal, sfCaption));
    edCaptionRemote->setText(FData.GetValue(ssServer, sfCaption));
    edDescriptionLocal->setPlainText(NormalizeLines(FData.GetValue(ssLocal, sfDescription)));
    edDescriptionRemote->setPlainText(NormalizeLines(FData.GetValue(ssServer, sfDescription)));
    // Categories are held one per line, but the edit shows a single line.
    edCategoriesLocal->setText(JoinLinesWithCommas(FData.GetValue(ssLocal, sfCategories)));
    edCategoriesRemote->setText(JoinLinesWithCommas(FData.GetValue(ssServer, sfCategories)));

    // Keywords the other side lacks come first, in bold.
    const auto lines = [](const QString &text) {
        // The parameter is const and replace works in place, hence the copy. Blank lines are
        // dropped: "sea\r\n\r\nsun\r\n" gives the two keywords sea and sun.
        QString unified = text;
        return unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList local = lines(FData.GetValue(ssLocal, sfKeywords));
    const QStringList server = lines(FData.GetValue(ssServer, sfKeywords));
    const auto fill = [](QListWidget *list, const QStringList &own, const QStringList &other) {
        for (const QString &keyword : MissingLinesFirst(own, other)) {
            // Constructed with the list as its parent, the item adds itself and belongs to the
            // list.
            auto *item = new QListWidgetItem(keyword, list);
            QFont font = list->font();
            // With sea and sun here and sun and sky on the other side, sea is bold and sun is not.
            font.setBold(!ContainsLine(other, keyword));
            item->setFont(font);
        }
    };
    fill(lbKeywordsLocal, local, server);
    fill(lbKeywordsRemote, server, local);
}

void TfrmUploadReplace::ShowRows()
{
    for (int field = 0; field < SyncFieldCount; ++field)
        for (QWidget *widget : RowWidgets(field))
            widget->setVisible(IsRowShown(field));
    // The group box would stand empty when none of its five rows is shown. Image and privacy do
    // not count, so they alone do not bring it up.
    bool anyData = false;
    for (const int field : {sfPosition, sfCaption, sfDescription, sfKeywords, sfCategories})
        anyData = anyData || IsRowShown(field);
    grpData->setVisible(anyData);
}

void TfrmUploadReplace::btnOkClick(bool forAll)
{
    // Only shown rows are collected; a hidden row's combo has a selection too, but the user never
    // saw it.
    QList<TConflictChoice> choices;
    for (int field = 0; field < SyncFieldCount; ++field)
        if (IsRowShown(field)) {
            const TConflictActionCombo *combo = ActionCombo(field);
            choices.append({field, combo->Action(combo->currentIndex())});
        }
    // The options belong to the run and are changed through the reference, so they must be
    // complete before done ends the dialog.
    AcceptConflictChoices(FData.Options, choices, forAll);
    done(mrOk);
}
