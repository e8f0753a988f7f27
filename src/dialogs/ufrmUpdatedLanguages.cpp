// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmUpdatedLanguages.h"

#include "dialogs/UpdateRules.h"
#include "foundation/HttpClient.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "settings/LanguagePacks.h"
#include "settings/Settings.h"
#include "ui_ufrmUpdatedLanguages.h"

#include <QPixmap>

namespace {

// Offers new or updated language packs and installs the selected ones. Languages owns the pack
// descriptions, fetched by the first constructor or passed to the second, and the list box shows a
// row for each. Rows are tied to packs by the language code stored under this role, not by
// position, so both sides can shrink during an installation. After the downloads the translation
// is loaded again and the texts are renewed in place.
constexpr int CodeRole = Qt::UserRole;

} // namespace

TfrmUpdatedLanguages::TfrmUpdatedLanguages(QWidget *owner, TSettings &settings)
    : QDialog(owner), FUi(std::make_unique<Ui::TfrmUpdatedLanguages>()), FSettings(settings)
{
    {
        // The block ends the wait cursor before the form is set up.
        const TWaitCursor wait;
        try {
            FetchFailed = !FSettings.GetUpdatedLanguages(Languages);
        } catch (const std::exception &) {
            // An exception is treated like a negative answer, so callers have only FetchFailed to
            // check.
            FetchFailed = true;
        }
    }
    // Drops entries that may have arrived before the failure, so the list is either complete or
    // empty.
    if (FetchFailed)
        Languages.clear();
    Setup();
}

// Takes over the packs the caller already has; no request is made.
TfrmUpdatedLanguages::TfrmUpdatedLanguages(QWidget *owner, TSettings &settings,
                                           std::vector<std::unique_ptr<TLanguage>> languages)
    : QDialog(owner), Languages(std::move(languages)), FUi(std::make_unique<Ui::TfrmUpdatedLanguages>()),
      FSettings(settings)
{
    Setup();
}

void TfrmUpdatedLanguages::Setup()
{
    FUi->setupUi(this);
    lblNewOrUpdatedLanguages = FUi->lblNewOrUpdatedLanguages;
    TntListBox1 = FUi->TntListBox1;
    btnInstall = FUi->btnInstall;
    btnOk = FUi->btnOk;
    setObjectName(QStringLiteral("frmUpdatedLanguages"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(FUi->btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(FUi->btnInstall, &QPushButton::clicked, this, &TfrmUpdatedLanguages::btnInstallClick);
    connect(FUi->TntListBox1, &QListWidget::itemSelectionChanged, this, &TfrmUpdatedLanguages::UpdateInstallButton);
    // On this first call the list has no rows, so only the fixed captions are set; FillList then
    // creates the rows with their texts.
    SetTexts();
    FillList();
}

TfrmUpdatedLanguages::~TfrmUpdatedLanguages() = default;

// Escape and the window frame end with the Cancel result instead of QDialog's own.
void TfrmUpdatedLanguages::reject()
{
    done(mrCancel);
}

bool TfrmUpdatedLanguages::HasCurrentLanguage() const
{
    return IndexOfCurrentLanguage(Languages, GetCurrentLanguage()) >= 0;
}

// Also used after an installation, when the interface language may have new texts. Existing rows
// are relabelled, not rebuilt, so their selection survives.
void TfrmUpdatedLanguages::SetTexts()
{
    setWindowTitle(GetUiText(320));
    FUi->lblNewOrUpdatedLanguages->setText(GetUiText(322) + GetUiText(909));
    FUi->btnInstall->setText(GetUiText(323));
    FUi->btnOk->setText(GetUiText(8));
    for (int i = 0; i < FUi->TntListBox1->count(); ++i) {
        QListWidgetItem *item = FUi->TntListBox1->item(i);
        // The pack is looked up by code, since row numbers need not match positions in Languages.
        for (const auto &language : Languages)
            if (language->Code == item->data(CodeRole).toByteArray())
                item->setText(LanguagePackText(*language));
    }
}

void TfrmUpdatedLanguages::FillList()
{
    QListWidget *list = FUi->TntListBox1;
    list->clear();
    // The pack for the language in use is preselected. If it is not among them the index is
    // negative and no row matches.
    const int current = IndexOfCurrentLanguage(Languages, GetCurrentLanguage());
    for (size_t i = 0; i < Languages.size(); ++i) {
        const TLanguage &language = *Languages[i];
        auto *item = new QListWidgetItem(LanguagePackText(language));
        item->setData(CodeRole, language.Code);
        if (!language.Flag.isNull())
            item->setIcon(QPixmap::fromImage(language.Flag));
        list->addItem(item);
        if (int(i) == current) {
            item->setSelected(true);
            // Moves the current row only; the command has no clearing part, so the selection made
            // just before remains.
            list->setCurrentItem(item, QItemSelectionModel::Current);
        }
    }
    // Without a preselected row no selection signal need arrive, so the button is set here as
    // well.
    UpdateInstallButton();
}

void TfrmUpdatedLanguages::UpdateInstallButton()
{
    FUi->btnInstall->setEnabled(!FUi->TntListBox1->selectedItems().isEmpty());
}

// Installs the selected packs one after another over a single client and stops at the first
// failure. Packs installed before it stay installed and are gone from the list.
void TfrmUpdatedLanguages::btnInstallClick()
{
    QListWidget *list = FUi->TntListBox1;
    {
        const TWaitCursor wait;
        const std::unique_ptr<THttpClient> client = CreateHttpClient();
        FSettings.PrepareHttp(*client);
        client->SetReadTimeout(FSettings.InternetTimeout);
        // The row advances only past unselected entries. With A, B and C and A and C selected, A
        // goes, B becomes row 0 and is passed, and C is then found at row 1.
        for (int row = 0; row < list->count();) {
            QListWidgetItem *item = list->item(row);
            if (!item->isSelected()) {
                ++row;
                continue;
            }
            // A copy is needed, because the item is deleted before the code is used to erase the
            // pack.
            const QByteArray code = item->data(CodeRole).toByteArray();
            try {
                DownloadLanguagePack(*client, FSettings.ProductSite, FSettings.LocaleFolder, code);
            } catch (const ELanguagePackError &e) {
                // The normal cursor is restored for the message and the wait cursor set again
                // afterwards, since the surrounding block still counts as waiting.
                SetWaitCursor(false);
                ShowMessageDialog(this, e.Message(), mtError, mbOK);
                SetWaitCursor(true);
                // Leaves only the loop: the steps below still run, so packs that did arrive take
                // effect.
                break;
            }
            // takeItem hands the item over to the caller, so it must be deleted here.
            delete list->takeItem(row); // the next entry moves up to this row
            std::erase_if(Languages, [&](const std::unique_ptr<TLanguage> &l) { return l->Code == code; });
        }
        // The new catalogues are read at the next look-up.
        UseLanguage(FSettings.Language.toLatin1());
        // The list of installed languages may be absent; if present, it is read again from the
        // folder the packs went into.
        if (FSettings.Languages)
            FSettings.Languages->LoadFromDir(FSettings.LocaleFolder);
    }
    // Comes after the language was reloaded, so that the captions and remaining rows use the new
    // translation.
    SetTexts();
    UpdateInstallButton();
}
