// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmIptCodepageSaveWarning.h"

#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "settings/CodePages.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

// Lets the user move images to another code page, or give up on their IPTC texts, when a log entry
// reports a problem. Each log entry becomes an element of FRows and a list item carrying that
// element's index, so sorting the list does not break the link. AssignCodePage changes the image
// at once, runs Simulate and empties the entry's Output on success; IsSolved, Repaint and
// UpdateStates read an empty Output as solved. As images change while the dialog is open,
// RestoreCodePages belongs after it closes, with its result. Rows keep plain pointers into the
// log, so its entries must stay alive meanwhile.
TfrmIptCodepageSaveWarning::TfrmIptCodepageSaveWarning(QWidget *owner, const TSettings *settings,
                                                       TImageDataLogItems *log)
    : TfrmLodestampCustomForm(owner), FLog(log)
{
    (void)settings;
    setObjectName(QStringLiteral("frmIptCodepageSaveWarning"));
    btnHelp->hide();
    auto *layout = new QGridLayout(ContentPanel());
    lblFiles = new QLabel(ContentPanel());
    liFiles = new QListWidget(ContentPanel());
    liFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lblCodepages = new QLabel(ContentPanel());
    coCodepages = new QComboBox(ContentPanel());
    btnCodepageAssignToSelection = new QPushButton(ContentPanel());
    btnCodepageAssignToAll = new QPushButton(ContentPanel());
    lblErrors = new QLabel(ContentPanel());
    memErrors = new QTextEdit(ContentPanel());
    memErrors->setReadOnly(true);
    layout->addWidget(lblFiles, 0, 0);
    layout->addWidget(liFiles, 1, 0, 4, 1);
    layout->addWidget(lblCodepages, 0, 1, 1, 2);
    layout->addWidget(coCodepages, 1, 1, 1, 2);
    layout->addWidget(btnCodepageAssignToSelection, 2, 1);
    layout->addWidget(btnCodepageAssignToAll, 2, 2);
    layout->addWidget(lblErrors, 3, 1, 1, 2);
    layout->addWidget(memErrors, 4, 1, 1, 2);
    btnIgnore = new QPushButton(this);
    if (auto *buttons = findChild<QBoxLayout *>(QStringLiteral("layButtons")))
        buttons->insertWidget(buttons->indexOf(btnCancel), btnIgnore);
    // Ends the dialog with a result of its own, so the caller can tell Ignore from OK and Cancel.
    connect(btnIgnore, &QPushButton::clicked, this, [this] { done(mrIgnore); });

    const TCodePages &pages = GCodePages();
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TCodePage *page = pages.GetItem(i);
        // The code page number travels as item data. UpdateStates finds an entry through it,
        // whatever place the sort gives the entry.
        coCodepages->addItem(QStringLiteral("%1 (CP%2)").arg(QString::fromUtf8(page->Name)).arg(page->Number),
                             page->Number);
    }
    coCodepages->model()->sort(0);

    for (int i = 0; i < (log ? log->GetCount() : 0); ++i) {
        TImageDataLogItem *entry = log->GetItem(i);
        auto *image = const_cast<TimageData *>(entry->Image);
        // Remembers the page the image has now, before AssignCodePage can change it;
        // RestoreCodePages goes back to this value. An entry without an image gets 0 and is
        // skipped later.
        FRows.push_back({entry, image ? image->GetIptcCodePage() : 0});
        auto *item = new QListWidgetItem(QFileInfo(entry->FileName).fileName());
        // The index into FRows, not the list position. If b.jpg is logged first and a.jpg second,
        // the sorted list shows a.jpg on top, still carrying index 1.
        item->setData(Qt::UserRole, int(FRows.size() - 1));
        liFiles->addItem(item);
    }
    liFiles->sortItems();
    if (liFiles->count() > 0)
        liFiles->setCurrentRow(0);

    // Connected after the list is filled, so the first row chosen above does not reach
    // UpdateStates early; the constructor calls it once at the end.
    connect(liFiles, &QListWidget::itemSelectionChanged, this, &TfrmIptCodepageSaveWarning::UpdateStates);
    connect(liFiles, &QListWidget::currentRowChanged, this, &TfrmIptCodepageSaveWarning::UpdateStates);
    // The activated signal comes from the user's choice alone. UpdateStates sets the box from
    // code, and that must not assign a page to an image.
    connect(coCodepages, &QComboBox::activated, this, [this] {
        if (QListWidgetItem *item = liFiles->currentItem())
            AssignCodePage(coCodepages->currentData().toInt(), {item->data(Qt::UserRole).toInt()});
    });
    connect(btnCodepageAssignToSelection, &QPushButton::clicked, this,
            [this] { AssignCodePage(coCodepages->currentData().toInt(), SelectedRows()); });
    connect(btnCodepageAssignToAll, &QPushButton::clicked, this, [this] {
        QList<int> all;
        for (int i = 0; i < int(FRows.size()); ++i)
            all << i;
        AssignCodePage(coCodepages->currentData().toInt(), all);
    });
    SetTexts();
    Repaint();
    UpdateStates();
    resize(640, 420);
}

void TfrmIptCodepageSaveWarning::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetText("IPTC Character Conversion Error"));
    lblFiles->setText(GetText("Image Files") + QLatin1Char(':'));
    lblCodepages->setText(GetText("Select another Codepage") + QLatin1Char(':'));
    lblErrors->setText(GetText("Errors") + QLatin1Char(':'));
    btnCodepageAssignToSelection->setText(GetText("Assign to Selection"));
    btnCodepageAssignToAll->setText(GetText("Assign to All"));
    btnIgnore->setText(GetText("Ignore"));
    btnOk->setToolTip(GetText("All images will be tried to save with their selected\r\ncodepage. In case there is "
                              "still a conversion problem,\r\nno data will be saved and you will get an error report."));
    btnIgnore->setToolTip(GetText("All images which still have conversion problems (marked\r\nas red in the list "
                                  "above) will be saved except their\r\nIPTC data."));
}

TimageData *TfrmIptCodepageSaveWarning::RowImage(int row) const
{
    return row >= 0 && row < int(FRows.size()) ? const_cast<TimageData *>(FRows[size_t(row)].Entry->Image) : nullptr;
}

// An out-of-range row counts as unsolved, so callers can pass an index without checking it first.
bool TfrmIptCodepageSaveWarning::IsSolved(int row) const
{
    return row >= 0 && row < int(FRows.size()) && FRows[size_t(row)].Entry->Output.isEmpty();
}

QList<int> TfrmIptCodepageSaveWarning::SelectedRows() const
{
    QList<int> rows;
    for (QListWidgetItem *item : liFiles->selectedItems())
        rows << item->data(Qt::UserRole).toInt();
    return rows;
}

// Tries one code page on several images. A page number of 0 or less, as from a box with no entry
// selected, does nothing. Rows without an image, or already on that page, are skipped and not
// checked again.
void TfrmIptCodepageSaveWarning::AssignCodePage(int codePage, const QList<int> &rows)
{
    if (codePage <= 0)
        return;
    for (int row : rows) {
        TimageData *image = RowImage(row);
        if (!image || image->GetIptcCodePage() == codePage)
            continue;
        image->SetIptcCodePage(codePage);
        // A fresh log for each image, so findings for one row cannot count against the next.
        TImageDataLogItems check;
        if (Simulate)
            Simulate(*image, check);
        bool failing = false;
        // One entry with output text or with its error flag set is enough to keep the row
        // unsolved.
        for (int i = 0; i < check.GetCount(); ++i)
            failing |= !check.GetItem(i)->Output.isEmpty() || check.GetItem(i)->Error;
        // Clearing the text is what marks the row as solved. While the check fails, the entry
        // keeps its earlier text and the row stays red.
        if (!failing)
            FRows[size_t(row)].Entry->Output.clear();
    }
    Repaint();
    UpdateStates();
}

// Colours by the FRows index stored in the item, because the sorted position points to a different
// row.
void TfrmIptCodepageSaveWarning::Repaint()
{
    for (int i = 0; i < liFiles->count(); ++i) {
        QListWidgetItem *item = liFiles->item(i);
        const bool solved = IsSolved(item->data(Qt::UserRole).toInt());
        item->setForeground(solved ? palette().color(QPalette::Text) : QColor(Qt::red));
    }
}

void TfrmIptCodepageSaveWarning::UpdateStates()
{
    // The code page every selected row's image shares; none when they differ.
    int shared = -1;
    for (int row : SelectedRows()) {
        const int page = RowImage(row) ? RowImage(row)->GetIptcCodePage() : 0;
        // -1 means no row seen yet and 0 means no common page. Pages 1252, 1252, 1250 give 1252,
        // 1252, 0, and the 0 stays for the rest of the loop.
        shared = shared == -1 || shared == page ? page : 0;
    }
    // An index of -1 leaves the box blank, which also switches off both assign buttons below.
    coCodepages->setCurrentIndex(shared > 0 ? coCodepages->findData(shared) : -1);
    const bool chosen = coCodepages->currentIndex() >= 0;
    btnCodepageAssignToSelection->setEnabled(chosen);
    btnCodepageAssignToAll->setEnabled(chosen);
    QListWidgetItem *current = liFiles->currentItem();
    if (!current) {
        memErrors->clear();
        return;
    }
    const int row = current->data(Qt::UserRole).toInt();
    if (IsSolved(row))
        memErrors->setHtml(QStringLiteral("<b><font color=\"green\">OK</font></b>"));
    else
        memErrors->setHtml(QStringLiteral("<font color=\"red\">%1</font>")
                               .arg(FRows[size_t(row)].Entry->Output.toHtmlEscaped().replace(
                                   QLatin1String("\n"), QLatin1String("<br>"))));
}

// After Cancel each image gets its first page back. After another result the solved rows keep
// their new page and just the failing ones go back.
void TfrmIptCodepageSaveWarning::RestoreCodePages(int modalResult)
{
    for (int row = 0; row < int(FRows.size()); ++row) {
        TimageData *image = RowImage(row);
        if (!image)
            continue;
        if (modalResult == mrCancel || !IsSolved(row))
            if (image->GetIptcCodePage() != FRows[size_t(row)].OriginalCodePage)
                image->SetIptcCodePage(FRows[size_t(row)].OriginalCodePage);
    }
}
