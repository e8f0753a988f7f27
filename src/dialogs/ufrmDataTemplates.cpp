// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmDataTemplates.h"

#include "dialogs/DataTemplateRules.h"
#include "dialogs/SelectFieldsModel.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmEditLocation.h"
#include "foundation/Strings2.h"
#include "foundation/Strings.h"
#include "foundation/Tokenizer.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "platform/DelphiFormat.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Saves image data as templates, lets the user pick a stored one, and manages the stored ones in a
// list. Templates are files in one folder, and the lists show their names as ListTemplates returns
// them. SaveImageDataAsTemplate asks for the fields, then the name, then about overwriting, and
// only then writes. The manager's edit, rename and delete work on the selected name and first
// check that its file still exists. The dialogs report success with the result 1, and callers
// treat every other result as a cancel.
QDialogButtonBox *OkCancel(QDialog *dialog, QPushButton *&ok)
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    ok = box->button(QDialogButtonBox::Ok);
    ok->setText(GetUiText(8));
    box->button(QDialogButtonBox::Cancel)->setText(GetUiText(9));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->done(1); });
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// "Existing Templates", their list, OK (off until there is a choice) and Cancel.
void AddTemplateList(QDialog *dialog, QVBoxLayout *layout, QListWidget *&list, QPushButton *&ok)
{
    layout->addWidget(new QLabel(GetUiText(714) + GetUiText(909), dialog));
    list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("lbTemplates"));
    layout->addWidget(list, 1);
    layout->addWidget(OkCancel(dialog, ok));
    ok->setEnabled(false);
}

void Fill(QListWidget *list, const QString &folder)
{
    // Clearing also drops the selection, so a caller that wants to keep it must read it first, as
    // the manager's FillTemplates does.
    list->clear();
    list->addItems(ListTemplates(folder));
}

} // namespace

TfrmSaveTemplate::TfrmSaveTemplate(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSaveTemplate"));
    setWindowTitle(GetUiText(713));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GetUiText(289) + GetUiText(909), this));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    layout->addWidget(edName);
    // Sets lbTemplates and btnOk, so it has to come before the connections that use them.
    AddTemplateList(this, layout, lbTemplates, btnOk);
    connect(edName, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString safe = MakeSafeFileName(text);
        // Setting the cleaned text raises textChanged again, so this handler runs nested; that
        // call gets the cleaned text and stops there if cleaning it changes nothing more.
        if (safe != text) {
            // setText moves the cursor to the end, which would disturb typing in the middle of the
            // name, so the position is put back.
            const int cursor = edName->cursorPosition();
            edName->setText(safe);
            edName->setCursorPosition(cursor);
        }
        // A name of blanks alone keeps OK off, in line with GetTemplateName, which trims the text.
        btnOk->setEnabled(!safe.trimmed().isEmpty());
    });
    // A double click only copies the name into the field. Saving over that template still takes OK
    // and the caller's question.
    connect(lbTemplates, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { edName->setText(item->text()); });
    resize(320, 360);
}

void TfrmSaveTemplate::FillTemplates(const QString &templateFolder)
{
    Fill(lbTemplates, templateFolder);
}

QString TfrmSaveTemplate::GetTemplateName() const
{
    return edName->text().trimmed();
}

TfrmLoadTemplate::TfrmLoadTemplate(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmLoadTemplate"));
    setWindowTitle(GetUiText(718));
    auto *layout = new QVBoxLayout(this);
    AddTemplateList(this, layout, lbTemplates, btnOk);
    connect(lbTemplates, &QListWidget::itemSelectionChanged, this,
            [this] { btnOk->setEnabled(!lbTemplates->selectedItems().isEmpty()); });
    connect(lbTemplates, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // GetTemplateName reads the selection, so closing with the item unselected would return an
        // empty name.
        if (item->isSelected())
            done(1);
    });
    resize(320, 360);
}

void TfrmLoadTemplate::FillTemplates(const QString &templateFolder)
{
    Fill(lbTemplates, templateFolder);
}

QString TfrmLoadTemplate::GetTemplateName() const
{
    const QList<QListWidgetItem *> selected = lbTemplates->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

// Returns true only after the template was written; a cancel at any step and a failed save both
// give false.
bool SaveImageDataAsTemplate(QWidget *owner, TimageData &record, const QString &settingsFileName,
                             const QString &dataFolder, const QString &exifToolPath)
{
    TfrmEditDataSelectFields fields(owner, record, settingsFileName, QStringLiteral("Data\\Edit\\Save"));
    fields.SetMode(TSelectFieldsModel::smTemplate);
    if (fields.exec() != 1)
        return false;
    const std::bitset<64> fieldSet = TemplateFieldSet(fields.GetSelectedFields());
    const QString folder = TemplateFolder(dataFolder);
    TfrmSaveTemplate nameDialog(owner);
    nameDialog.FillTemplates(folder);
    if (nameDialog.exec() != 1)
        return false;
    const QString name = nameDialog.GetTemplateName();
    const QString path = TemplatePath(folder, name);
    // The folder needs creating only when the file is missing, since an existing file proves that
    // its folder is there.
    if (!QFile::exists(path)) {
        QDir().mkpath(folder);
    } else {
        // Anything but Yes ends the whole save, without going back to the name dialog.
        if (ShowMessageDialog(owner, platform::DelphiFormat(GetUiText(712), {name}), mtConfirmation, mbYesNo) !=
            mrYes)
            return false;
        QFile::remove(path);
    }
    QByteArray message;
    if (!record.SaveAsTemplate(path, QFile::encodeName(exifToolPath), message, fieldSet)) {
        ShowMessageDialog(owner, GetUiText(719) + QStringLiteral(":\r\n\r\n") + QString::fromUtf8(message), mtError,
                          mbOK);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Template manager

TfrmTemplatesEdit::TfrmTemplatesEdit(QWidget *owner, const TEditLocationSettings &settings)
    : QDialog(owner), FSettings(std::make_unique<TEditLocationSettings>(settings)),
      FFolder(TemplateFolder(settings.DataFolder))
{
    setObjectName(QStringLiteral("frmTemplatesEdit"));
    setWindowTitle(GetUiText2(321));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GetUiText2(275) + GetUiText(909), this));
    lbTemplates = new QListWidget(this);
    lbTemplates->setObjectName(QStringLiteral("lbTemplates"));
    layout->addWidget(lbTemplates, 1);
    auto *row = new QHBoxLayout;
    const auto button = [this, row](QPushButton *&target, const char *name, const QString &caption) {
        target = new QPushButton(caption, this);
        target->setObjectName(QLatin1String(name));
        // Push buttons in a dialog become automatic defaults, so Enter could press one of this
        // row. Switching that off leaves the role to OK.
        target->setAutoDefault(false);
        row->addWidget(target);
    };
    button(btnNew, "btnNew", GetUiText2(322) + QStringLiteral("..."));
    button(btnEdit, "btnEdit", GetUiText(738) + QStringLiteral("..."));
    button(btnRename, "btnRename", GetUiText(1140));
    button(btnDelete, "btnDelete", GetUiText(1141));
    row->addStretch();
    layout->addLayout(row);
    btnOk = new QPushButton(GetUiText(8), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    // An empty name asks EditTemplate for a new template. The focus then returns to the list,
    // whose Enter and Delete keys are handled in eventFilter.
    connect(btnNew, &QPushButton::clicked, this, [this] { EditTemplate(QString()); lbTemplates->setFocus(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditTemplate(SelectedName()); lbTemplates->setFocus(); });
    connect(lbTemplates, &QListWidget::itemDoubleClicked, this, [this] { EditTemplate(SelectedName()); });
    connect(btnRename, &QPushButton::clicked, this, [this] { RenameTemplate(); lbTemplates->setFocus(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteTemplate(); lbTemplates->setFocus(); });
    connect(lbTemplates, &QListWidget::itemSelectionChanged, this, &TfrmTemplatesEdit::UpdateButtons);
    lbTemplates->installEventFilter(this);
    // Nothing is selected yet and no name is given, so the fill selects nothing and the first row
    // is chosen below.
    FillTemplates(QString());
    if (lbTemplates->count() > 0)
        lbTemplates->setCurrentRow(0);
    UpdateButtons();
    resize(420, 320);
}

TfrmTemplatesEdit::~TfrmTemplatesEdit() = default;

bool TfrmTemplatesEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lbTemplates && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad arrives with the keypad modifier, so that one is accepted too;
        // combinations with Shift, Ctrl or Alt go on to the normal handling.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            // The list takes these keys before the dialog's default button
            // (OK) can: Enter here means "edit this one", not "close".
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (btnEdit->isEnabled())
                    EditTemplate(SelectedName());
                // The key is consumed even when there is nothing to edit; otherwise Enter on an
                // empty list would reach OK and close the dialog.
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                if (btnDelete->isEnabled())
                    DeleteTemplate();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTemplatesEdit::FillTemplates(const QString &select)
{
    // Read before the refill, which clears the list and its selection. An empty argument means
    // that the current choice is kept.
    const QString keep = select.isEmpty() ? SelectedName() : select;
    Fill(lbTemplates, FFolder);
    // This match ignores case, so a name typed as "trip" still finds a listed "Trip".
    const QList<QListWidgetItem *> found = lbTemplates->findItems(keep, Qt::MatchFixedString);
    if (!keep.isEmpty() && !found.isEmpty())
        lbTemplates->setCurrentItem(found.front());
    UpdateButtons();
}

QString TfrmTemplatesEdit::SelectedName() const
{
    const QList<QListWidgetItem *> selected = lbTemplates->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

void TfrmTemplatesEdit::UpdateButtons()
{
    const bool selected = !lbTemplates->selectedItems().isEmpty();
    btnEdit->setEnabled(selected);
    btnRename->setEnabled(selected);
    btnDelete->setEnabled(selected);
}

// Asks until there is a usable name and returns it, or an empty text when the user gives up. It
// only obtains consent to overwrite; removing the old file is left to the callers. OnAskName, when
// set, takes the place of the input box.
QString TfrmTemplatesEdit::AskTemplateName(const QString &caption, const QString &current)
{
    for (;;) {
        bool ok = false;
        const QString answer = OnAskName ? OnAskName(caption, current, ok)
                                         : QInputDialog::getText(this, caption, GetUiText(289), QLineEdit::Normal,
                                                                 current, &ok);
        if (!ok)
            return {};
        const QString name = CleanTemplateName(answer);
        if (name.isEmpty()) {
            // OK on the error asks again, starting from the original name and not from the
            // rejected answer; Cancel gives up.
            if (ShowMessageDialog(this, GetUiText(302), mtError, mbOKCancel) == mrCancel)
                return {};
            continue;
        }
        // The current name in another letter case is not a clash: changing "Trip" to "trip" asks
        // nothing.
        if (name.compare(current, Qt::CaseInsensitive) != 0 && QFile::exists(TemplatePath(FFolder, name))) {
            const int answer2 =
                ShowMessageDialog(this, platform::DelphiFormat(GetUiText(303), {name}), mtConfirmation, mbYesNoCancel);
            if (answer2 == mrCancel)
                return {};
            // No means another name is wanted, Cancel ends the whole action, and Yes falls through
            // to return the name.
            if (answer2 == mrNo)
                continue;
        }
        return name;
    }
}

// An empty name starts a new template from a blank record; otherwise the stored file is loaded.
// The file on disk stays untouched until the editor has closed with 1 and, for a new template, a
// name was given.
void TfrmTemplatesEdit::EditTemplate(const QString &name)
{
    if (!name.isEmpty() && !QFile::exists(TemplatePath(FFolder, name)))
        return;
    TimageData record;
    if (!name.isEmpty()) {
        SetWaitCursor(true);
        // Loading reports failure by an exception. The wait cursor is taken back on both paths,
        // here before the message appears.
        try {
            record.LoadFromXmpFile(TemplatePath(FFolder, name));
        } catch (const std::exception &) {
            SetWaitCursor(false);
            ShowMessageDialog(this, GetUiText2(315) + QStringLiteral("\r\n\r\n") + name, mtError, mbOK);
            return;
        }
        SetWaitCursor(false);
    }
    // A new template gets a provisional name, made with the existing ones in view; it serves the
    // editor and is the suggestion when the real name is asked for.
    const QString working = name.isEmpty() ? NewTemplateName(GetUiText2(319), ListTemplates(FFolder)) : name;
    record.SetFileName(TemplatePath(FFolder, working));
    // The editor is given the address of this record, and the same record is saved below, so it
    // must live until the end of the function.
    TfrmEditLocation editor(this, {&record}, *FSettings, working);
    editor.LoadImageData(&record);
    if ((OnRunEditor ? OnRunEditor(editor) : editor.exec()) != 1)
        return;
    QString target = name;
    if (name.isEmpty()) {
        target = AskTemplateName(GetUiText2(320), working);
        if (target.isEmpty())
            return;
    }
    const QString path = TemplatePath(FFolder, target);
    // The old file has to go before the save. If it can't be removed, the function stops with a
    // message and writes nothing.
    if (QFile::exists(path) && !QFile::remove(path)) {
        ShowMessageDialog(this, platform::DelphiFormat(GetUiText2(317), {target}), mtError, mbOK);
        return;
    }
    QDir().mkpath(FFolder);
    // Sets the bits 0 to 58, so 59 of the 64 are on. The manager saves with this full set, while
    // SaveImageDataAsTemplate passes only the fields the user picked.
    std::bitset<64> all;
    for (int fieldId = 0; fieldId <= 58; ++fieldId)
        all.set(size_t(fieldId));
    QByteArray message;
    if (!record.SaveAsTemplate(path, QFile::encodeName(FSettings->ExifToolPath), message, all)) {
        ShowMessageDialog(this, GetUiText(719) + QStringLiteral(":\r\n\r\n") + QString::fromUtf8(message), mtError,
                          mbOK);
        return;
    }
    // Reads the folder again, so a new template appears in the list, and selects the one just
    // saved.
    FillTemplates(target);
}

void TfrmTemplatesEdit::RenameTemplate()
{
    const QString name = SelectedName();
    if (name.isEmpty() || !QFile::exists(TemplatePath(FFolder, name)))
        return;
    const QString target = AskTemplateName(GetUiText2(318), name);
    if (target.isEmpty())
        return;
    const QString to = TemplatePath(FFolder, target);
    // QFile::rename doesn't replace an existing file, so the target is removed first. A change of
    // letter case alone must skip this: on a file system that ignores case, the target is the very
    // file being renamed.
    if (target.compare(name, Qt::CaseInsensitive) != 0 && QFile::exists(to) && !QFile::remove(to)) {
        ShowMessageDialog(this, platform::DelphiFormat(GetUiText2(317), {target}), mtError, mbOK);
        return;
    }
    QFile::rename(TemplatePath(FFolder, name), to);
    FillTemplates(target);
}

void TfrmTemplatesEdit::DeleteTemplate()
{
    const QString name = SelectedName();
    if (name.isEmpty() || !QFile::exists(TemplatePath(FFolder, name)))
        return;
    if (ShowMessageDialog(this, platform::DelphiFormat(GetUiText(1114), {name}), mtConfirmation, mbYesNo) != mrYes)
        return;
    const int row = lbTemplates->currentRow();
    // The file goes first; if that fails, the row stays, so the list still matches the folder.
    if (!QFile::remove(TemplatePath(FFolder, name))) {
        ShowMessageDialog(this, platform::DelphiFormat(GetUiText2(317), {name}), mtError, mbOK);
        return;
    }
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete lbTemplates->takeItem(row);
    // Selects the row that moved up, or the new last one: after deleting row 2 of three, two
    // remain and min(2, 1) gives row 1.
    if (lbTemplates->count() > 0)
        lbTemplates->setCurrentRow(std::min(row, lbTemplates->count() - 1));
    // With the last template gone there is no row to select, and this turns the three buttons off.
    UpdateButtons();
}
