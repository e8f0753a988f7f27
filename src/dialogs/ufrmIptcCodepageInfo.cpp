// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmIptcCodepageInfo.h"

#include "foundation/Translation.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "settings/CodePages.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Every installed code page as "name (CPnnn)", sorted, the number attached.
void fillCodePages(QComboBox *list)
{
    // The number is attached as item data, so the constructor's findData and GetSelectedCodePage
    // work without parsing the caption and do not depend on the sort order.
    const TCodePages &pages = GCodePages();
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TCodePage *page = pages.GetItem(i);
        list->addItem(QStringLiteral("%1 (CP%2)").arg(QString::fromUtf8(page->Name)).arg(page->Number), page->Number);
    }
    list->model()->sort(0);
}

} // namespace

// Builds the window from top to bottom and then fills the preview. The labels for affected
// formats, the page list and the preview are created in each case and hidden when they have
// nothing to show, so UpdatePreview can use them without null checks. The image is kept as a plain
// pointer and has to outlive the dialog.
TfrmIptcCodepageInfo::TfrmIptcCodepageInfo(QWidget *owner, int codePage, TimageData *image,
                                           const TSettings *settings)
    : TfrmLodestampCustomForm(owner), FCodePage(codePage), FImage(image)
{
    setObjectName(QStringLiteral("frmIptcCodepageInfo"));
    btnHelp->hide();
    setWindowTitle(QStringLiteral("%1 (%2, CP%3)")
                       .arg(GetText("Setting IPTC Character Coding"),
                            QString::fromUtf8(GCodePages().GetName(codePage)))
                       .arg(codePage));
    auto *outer = new QHBoxLayout(ContentPanel());
    Image1 = new QLabel(ContentPanel());
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
    Image1->setAlignment(Qt::AlignTop);
    outer->addWidget(Image1);
    auto *layout = new QVBoxLayout;
    outer->addLayout(layout, 1);
    // Adds each label to the layout as it creates it, so the order of the calls below is the order
    // on screen.
    const auto label = [&](const QString &text) {
        auto *l = new QLabel(text, ContentPanel());
        l->setTextFormat(Qt::PlainText); // format descriptions of the settings among them
        l->setWordWrap(true);
        layout->addWidget(l);
        return l;
    };
    lblInfo1 = label(GetText(
        "You changed the codepage with which IPTC data will be decoded when reading and encoded when saving. The "
        "codepage is only relevant when showing IPTC data which is not encoded in UTF-8. For saving it is for "
        "interest only if you decided to not save IPTC data in UTF-8 encoding. In this case, it's very important "
        "that you choose the correct codepage. Images saved with another codepage than used by the system or "
        "software which is used for showing the data later, will maybe be shown with wrong IPTC data."));
    // The format groups that write IPTC in the code page rather than UTF-8.
    QStringList groups;
    // Without settings the list of groups stays empty, and both labels about formats are hidden
    // further down.
    if (settings)
        for (const TFileFormatOptions &options : settings->FileFormatOptions)
            if (!options.GetOption(4))
                groups << options.GetDescription();
    lblInfo2 = label(GetText("Currently Lodestamp will save the following image files withlanguage specific IPTC "
                             "encoding")
                     + QLatin1Char(':'));
    lblFiletypes = label(groups.join(QStringLiteral("; ")));
    lblInfo2->setVisible(!groups.isEmpty());
    lblFiletypes->setVisible(!groups.isEmpty());
    lblInfo3 = label(GetText("Following you can see the IPTC data of the current image encoded with the selected "
                             "codepage")
                     + QLatin1Char(':'));
    memExample = new QPlainTextEdit(ContentPanel());
    memExample->setReadOnly(true);
    memExample->setMaximumHeight(120);
    layout->addWidget(memExample);
    lblInfo4 = label(GetText("Select another Codepage") + QLatin1Char(':'));
    coCodepagSelect = new QComboBox(ContentPanel());
    layout->addWidget(coCodepagSelect);
    fillCodePages(coCodepagSelect);
    // A page that is not in the list gives index -1. GetSelectedCodePage then returns 0 and the
    // preview stays hidden.
    coCodepagSelect->setCurrentIndex(coCodepagSelect->findData(codePage));
    // Without an image there is nothing to preview, so the choice is hidden too and
    // GetSelectedCodePage answers with the page passed in.
    lblInfo4->setVisible(image != nullptr);
    coCodepagSelect->setVisible(image != nullptr);
    lblInfo5 = label(GetText("Anyway, when saving image data to IPTC, Lodestamp will check if the data can be "
                             "encoded to the selected codepage. If this check fails, Lodestamp will show a message "
                             "and won't save the image data to prevent losing text information."));
    // Connected after the start entry is set, so that step does not trigger a preview; the direct
    // call below makes the first one.
    connect(coCodepagSelect, &QComboBox::currentIndexChanged, this, &TfrmIptcCodepageInfo::UpdatePreview);
    UpdatePreview();
    // A height of 0 asks for as little as possible; the layout's minimum size keeps the texts from
    // being cut down to nothing.
    resize(560, 0);
}

int TfrmIptcCodepageInfo::GetSelectedCodePage() const
{
    // The hidden list still holds an entry, but without an image it was never the user's choice,
    // so the page given to the constructor counts.
    if (!FImage)
        return FCodePage;
    return coCodepagSelect->currentIndex() < 0 ? 0 : coCodepagSelect->currentData().toInt();
}

// Runs once from the constructor and again whenever the list's entry changes. No image, or no
// selected entry, gives an empty preview.
void TfrmIptcCodepageInfo::UpdatePreview()
{
    // The image's own code page stays; only the preview decodes differently.
    const QString preview = FImage && GetSelectedCodePage() > 0 ? FImage->GetIptcPreview(GetSelectedCodePage())
                                                                : QString();
    memExample->setPlainText(preview);
    // Caption and text box appear and vanish together, so an image without IPTC text shows no
    // empty box.
    lblInfo3->setVisible(!preview.isEmpty());
    memExample->setVisible(!preview.isEmpty());
}
