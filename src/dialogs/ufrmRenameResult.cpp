// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmRenameResult.h"

#include "foundation/Translation.h"
#include "imagedata/ImageData.h"

#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The list of old and new names asks for the room its names take, within
// the screen, so that the dialog opens with every name whole.
class TNamesView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // updateGeometry() tells the layout that the size hint has changed; without it the layout
    // could go on using the old one.
    void SetRoom(const QSize &room)
    {
        FRoom = room;
        updateGeometry();
    }
    // A default QSize is invalid, so the tree's ordinary hint applies until SetRoom has been
    // called.
    [[nodiscard]] QSize sizeHint() const override { return FRoom.isValid() ? FRoom : QTreeWidget::sizeHint(); }

private:
    QSize FRoom;
};

} // namespace

// Image, new name and outcome belong together by index. The outcomes may be null; otherwise only
// the pointer is kept, so the vector has to outlive the dialog's use of it.
TfrmRenameResult::TfrmRenameResult(QWidget *owner, const std::vector<TimageData *> &images,
                                   const QStringList &newNames, const std::vector<int> *outcomes)
    : TfrmLodestampCustomForm(owner), FImages(images), FNewNames(newNames), FOutcomes(outcomes)
{
    setObjectName(QStringLiteral("frmRenameResult"));
    setSizeGripEnabled(true);
    btnHelp->hide();
    auto *layout = new QVBoxLayout(ContentPanel());
    auto *head = new QHBoxLayout;
    Image1 = new QLabel(ContentPanel());
    lblFiles = new QLabel(ContentPanel());
    head->addWidget(Image1);
    head->addWidget(lblFiles, 1);
    layout->addLayout(head);
    EasyListview1 = new TNamesView(ContentPanel());
    EasyListview1->setColumnCount(2);
    EasyListview1->setRootIsDecorated(false);
    EasyListview1->setSelectionBehavior(QAbstractItemView::SelectRows);
    EasyListview1->setUniformRowHeights(true);
    EasyListview1->header()->setStretchLastSection(false);
    EasyListview1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The columns follow the list's own width, known only once it is laid out.
    EasyListview1->viewport()->installEventFilter(this);
    layout->addWidget(EasyListview1, 1);
    btnBack = new QPushButton(this);
    // The button row belongs to the base form and is looked up by its object name. Inserting at
    // the index of btnOk puts Back directly before OK.
    if (auto *buttons = findChild<QBoxLayout *>(QStringLiteral("layButtons")))
        buttons->insertWidget(buttons->indexOf(btnOk), btnBack);
    connect(btnBack, &QPushButton::clicked, this, [this] { done(mrBack); });
    Image1->hide();
    // Both calls use the widgets created above, so they come last.
    SetTexts();
    Fill();
}

void TfrmRenameResult::FitListToNames()
{
    // Wide enough for both names and high enough for the rows, within the screen.
    const QRect screen = (parentWidget() ? parentWidget()->screen() : this->screen())->availableGeometry();
    // QTreeView makes sizeHintForColumn protected while the base class has it public; the call
    // through the base pointer still reaches the tree's version.
    const QAbstractItemView *view = EasyListview1;
    const int frame = 2 * EasyListview1->frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, EasyListview1);
    const int names = view->sizeHintForColumn(0) + view->sizeHintForColumn(1) + frame + bar + 24;
    int rows = 0;
    // The iterator visits folder headings as well as image rows: five images in two folders count
    // as 7.
    for (QTreeWidgetItemIterator it(EasyListview1); *it; ++it)
        ++rows;
    // An empty list has no row to measure and reports -1, so the font height serves as the lower
    // limit.
    const int rowHeight = std::max(view->sizeHintForRow(0), fontMetrics().height());
    const int height = EasyListview1->header()->sizeHint().height() + rows * rowHeight + frame + bar;
    // On a screen 1920 wide the upper limit is 1920 * 9 / 10 - 60 = 1668, so 400 becomes 560 and
    // 2000 becomes 1668. The inner max keeps the upper limit from falling below 560, as std::clamp
    // requires: 640 would give only 516.
    const int width = std::clamp(names, 560, std::max(560, screen.width() * 9 / 10 - 60));
    // The cast holds because the constructor creates the list as a TNamesView. The height is
    // limited in the same way, to between 200 and 648 on a screen 1080 high.
    static_cast<TNamesView *>(EasyListview1)->SetRoom(
        QSize(width, std::clamp(height, 200, std::max(200, screen.height() * 6 / 10))));
}

void TfrmRenameResult::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(FErrorMode ? GetText("Rename Image Files") + QStringLiteral(" - ") + GetText("Error")
                              : GetText("Rename Image Files"));
    lblFiles->setText((FErrorMode ? GetText("The following image files can't be renamed")
                                  : GetText("The following image files will be renamed"))
                      + QLatin1Char(':'));
    EasyListview1->setHeaderLabels({GetText("Current Name"), GetText("New Name")});
    btnBack->setText(GetText("Back"));
}

void TfrmRenameResult::SetErrorMode(bool value)
{
    // Set first, because SetTexts and Fill below both read it to choose the wording, the rows and
    // their colours.
    FErrorMode = value;
    if (value) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
        Image1->show();
        // OK is the only way out; Escape answers it as well.
        btnBack->hide();
        btnCancel->hide();
        btnOk->setDefault(true);
    }
    SetTexts();
    Fill();
}

// Rebuilds the whole list, so it can be called again after the mode changes. Images are grouped
// under one heading per folder.
void TfrmRenameResult::Fill()
{
    EasyListview1->clear();
    // folders and groups run in parallel: the heading of folders[n] is groups[n], so both have to
    // grow together.
    QStringList folders;
    std::vector<QTreeWidgetItem *> groups;
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (size_t i = 0; i < FImages.size(); ++i) {
        // -1 means that no outcome is known, either without a vector or past its end. Such an
        // image is still listed in error mode, where only outcome 1 is left out.
        const int outcome = FOutcomes && i < FOutcomes->size() ? (*FOutcomes)[i] : -1;
        if (FErrorMode && outcome == 1)
            continue;
        const QFileInfo present(FImages[i]->GetFileName());
        const QString folder = present.path();
        qsizetype group = folders.indexOf(folder);
        // Headings appear in the order in which folders are first met, and the images need not be
        // sorted: a/1, b/2, a/3 gives a with 1 and 3, then b with 2.
        if (group < 0) {
            folders << folder;
            auto *item = new QTreeWidgetItem(EasyListview1, {folder});
            item->setFirstColumnSpanned(true);
            // Enabled but not selectable, so only image rows can be selected.
            item->setFlags(Qt::ItemIsEnabled);
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            groups.push_back(item);
            group = folders.size() - 1;
        }
        // value() returns an empty string past the end of the list, which leaves the cell blank
        // instead of failing on a missing name.
        const QString newName = QFileInfo(FNewNames.value(qsizetype(i))).fileName();
        auto *row = new QTreeWidgetItem(groups[size_t(group)], {present.fileName(), newName});
        // The row carries its image's address as a plain number and does not own the image.
        row->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(FImages[i])));
        for (int column = 0; column < 2; ++column) {
            // In error mode every row is red. Otherwise grey marks names that stay the same; the
            // comparison is case-sensitive, so a.jpg to a.JPG counts as a change.
            if (FErrorMode)
                row->setForeground(column, Qt::red);
            else if (newName == present.fileName())
                row->setForeground(column, grey);
        }
    }
    // Expanding comes first, because the tree measures only rows that are laid out; names under
    // collapsed headings would not count towards the widths taken next.
    EasyListview1->expandAll();
    FitListToNames();
    FitColumns();
}

// Each column gets at least half the visible width, and more if its names need it. At 800 wide,
// names of 300 and 500 give columns of 400 and 500, and the list then scrolls sideways.
void TfrmRenameResult::FitColumns()
{
    const QAbstractItemView *view = EasyListview1;
    const int half = EasyListview1->viewport()->width() / 2;
    for (int column = 0; column < 2; ++column)
        EasyListview1->header()->resizeSection(column, std::max(half, view->sizeHintForColumn(column)));
}

bool TfrmRenameResult::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and then passed on, so the list still handles its own resize.
    if (watched == EasyListview1->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return TfrmLodestampCustomForm::eventFilter(watched, event);
}
