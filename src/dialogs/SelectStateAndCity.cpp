// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectStateAndCity.h"

#include "FieldHistory.h"
#include "ImagePreview.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "geodata/Countries.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h" // completes the view's members

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lets the user pick one of several places found for a position and edit its texts before they are
// taken. SelectStateAndCity answers by itself for fewer than two places; otherwise it runs the
// dialog, whose list rows match the caller's place vector index by index. A new current row fills
// the state, city and sublocation boxes through ShowPlace. An accepting button goes through
// Choose, which has StoreChoice write the boxes into the vector's own place and update the
// histories before the dialog closes with its result code.
constexpr int MaxHistory = 100;
constexpr double KilometresPerMile = 1.609344;

// The dash keeps the three positions apart: a place with only a city reads "-; city; -", so the
// city cannot pass for a state.
QString OrDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString WithColon(int text)
{
    return GetUiText(text) + GetUiText(909);
}

QComboBox *HistoryBox(QWidget *parent, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    // Qt would otherwise add typed text to the list on Enter; here the lists change only in
    // StoreChoice.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    return box;
}

// Collects the drop-down entries only. Text typed into the edit is not among them until
// AddToHistory has put it there.
QStringList ItemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

void SetBoxText(QComboBox *box, const QString &text)
{
    if (box->isEditable()) {
        box->setEditText(text);
        return;
    }
    // MatchFixedString ignores case, so a code stored as "deu" finds "DEU". A text the list lacks
    // is appended rather than dropped, and an empty one ends at row 0.
    int index = box->findText(text, Qt::MatchFixedString);
    if (index < 0 && !text.isEmpty()) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(std::max(index, 0));
}

} // namespace

QString PlaceChoiceText(const TLocationInfo &place, bool useMiles)
{
    const platform::FormatSettings &format = platform::userFormatSettings();
    if (useMiles)
        return platform::DelphiFormat(QStringLiteral("%s; %s; %s (%.2f %s)"),
                                      {OrDash(place.State), OrDash(place.City), OrDash(place.Sublocation),
                                       place.Distance / KilometresPerMile, GetUiText2(368)},
                                      format);
    return platform::DelphiFormat(QStringLiteral("%s; %s; %s (%.2f km)"),
                                  {OrDash(place.State), OrDash(place.City), OrDash(place.Sublocation), place.Distance},
                                  format);
}

// The vector is kept by reference, so it must outlive the dialog and keep its order and size while
// the dialog is open. The question is copied, but its history pointers still lead to the caller's
// lists.
TfrmSelectStateAndCity::TfrmSelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                                               const TStateAndCityQuestion &question)
    : QDialog(owner), FPlaces(places), FQuestion(question),
      FCountries(std::make_unique<TCountries>(question.CountryNamesLanguage))
{
    setWindowTitle(GetUiText(221));

    pnlPreview = new QWidget(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setFixedSize(200, 150);
    FView = CreateDialogPreview(this, pnlPreview);

    coCountryCode = new QComboBox(this);
    // The blank first row stands for "no code" and is where SetBoxText lands for an empty text. It
    // also shifts the rows: country i is row i + 1 here but row i in the name box, so the handlers
    // below translate by code and name, not by row.
    coCountryCode->addItem(QString());
    coCountry = new QComboBox(this);
    coCountry->setEditable(true);
    coCountry->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 0; i < FCountries->GetCount(); ++i) {
        const TCountry *country = FCountries->GetItem(i);
        coCountryCode->addItem(QString::fromLatin1(country->Code3));
        coCountry->addItem(country->Name);
    }

    // Histories not passed in come from the settings file.
    platform::IniFile ini(question.SettingsFile);
    QByteArray bytes;
    if (QFile file(question.SettingsFile); !question.SettingsFile.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Only a null pointer leads to the settings file; a list passed in empty is used as it is.
    const auto history = [&](const QStringList *passed, int field) {
        return passed ? *passed : ReadFieldHistory(ini, bytes, field);
    };
    coState = HistoryBox(this, history(question.StateHistory, fiState));
    coCity = HistoryBox(this, history(question.CityHistory, fiCity));
    coSublocation = HistoryBox(this, history(question.SublocationHistory, fiSublocation));

    // Row n shows places[n]. ShowPlace, StoreChoice and the returned index rely on this, so the
    // list must not be sorted or filtered.
    lbStateAndCity = new QListWidget(this);
    for (const auto &place : places)
        new QListWidgetItem(PlaceChoiceText(*place, question.UseMiles), lbStateAndCity);

    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(WithColon(223), this), row, 0);
    grid->addWidget(coCountryCode, row++, 1);
    grid->addWidget(new QLabel(WithColon(222), this), row, 0);
    grid->addWidget(coCountry, row++, 1);
    grid->addWidget(new QLabel(WithColon(227), this), row++, 0, 1, 2);
    grid->addWidget(lbStateAndCity, row++, 0, 1, 2);
    grid->addWidget(new QLabel(WithColon(224), this), row, 0);
    grid->addWidget(coState, row++, 1);
    grid->addWidget(new QLabel(WithColon(225), this), row, 0);
    grid->addWidget(coCity, row++, 1);
    grid->addWidget(new QLabel(WithColon(226), this), row, 0);
    grid->addWidget(coSublocation, row++, 1);
    grid->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(pnlPreview, 0, Qt::AlignTop);
    top->addLayout(grid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto addButton = [&](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        // Buttons in a dialog are auto-default in Qt and would take over Enter when focused;
        // switched off, Enter in the dialog stays with "Select".
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    btnSelect = addButton(GetUiText(228));
    btnSelect->setDefault(true);
    btnSelectAll = addButton(GetUiText(229));
    btnSelectNearest = addButton(GetUiText2(211));
    btnCancel = addButton(GetUiText(9));

    connect(btnSelect, &QPushButton::clicked, this, [this] { Choose(scSelect); });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { Choose(scSelectForAll); });
    connect(btnSelectNearest, &QPushButton::clicked, this, [this] { Choose(scSelectNearestForAll); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectStateAndCity::reject);
    connect(lbStateAndCity, &QListWidget::itemDoubleClicked, this, [this] { Choose(scSelect); });
    // Must be connected before the first row is made current below, because that change is what
    // fills the state and city boxes at the start.
    connect(lbStateAndCity, &QListWidget::currentRowChanged, this, [this](int index) { ShowPlace(index); });
    // activated comes only from the user, not from setCurrentIndex, so the name handler below can
    // set the code without starting this one.
    connect(coCountryCode, &QComboBox::activated, this, [this] {
        if (const TCountry *c = FCountries->GetItem(FCountries->IndexOfCode3(coCountryCode->currentText().toLatin1())))
            coCountry->setEditText(c->Name);
    });
    // editingFinished waits for Enter or the loss of focus, so half-typed names are not looked up.
    // A name without a match leaves the code as it was.
    connect(coCountry->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (const TCountry *c = FCountries->GetItem(FCountries->IndexOfName(coCountry->currentText().trimmed())))
            SetBoxText(coCountryCode, QString::fromLatin1(c->Code3));
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    if (!places.empty()) {
        const TLocationInfo &first = *places.front();
        SetBoxText(coCountryCode, QString::fromLatin1(first.CountryCode3));
        coCountry->setEditText(first.Country);
        coSublocation->setEditText(first.Sublocation);
        lbStateAndCity->setCurrentRow(0);
    }
    SetSeveralPositions(question.OfferForAll);
    SetImage(question.FileName);
    // Comes last because hidden widgets do not count in the size hint: the preview and the buttons
    // must have their final visibility first.
    resize(sizeHint().width() + 120, sizeHint().height());
}

// Defined here because the header only forward-declares TCountries, and the unique_ptr needs the
// complete type to delete it.
TfrmSelectStateAndCity::~TfrmSelectStateAndCity() = default;

void TfrmSelectStateAndCity::SetSeveralPositions(bool several)
{
    // The hidden buttons leave "Select" next to Cancel, where "Select Nearest
    // for All" stands otherwise.
    btnSelectAll->setVisible(several);
    btnSelectNearest->setVisible(several);
}

void TfrmSelectStateAndCity::SetImage(const QString &fileName)
{
    // isFile is false for a folder as well as for a missing path; ShowImage is then not called at
    // all.
    const bool exists = !fileName.isEmpty() && QFileInfo(fileName).isFile();
    pnlPreview->setVisible(exists);
    if (exists)
        FView->ShowImage(fileName, QString(), 0);
}

int TfrmSelectStateAndCity::SelectedIndex() const
{
    return lbStateAndCity->currentRow();
}

// Text typed for the previous row is replaced, not kept: only StoreChoice writes into a place. The
// range test also catches the -1 sent when no row is current.
void TfrmSelectStateAndCity::ShowPlace(int index)
{
    if (index < 0 || index >= int(FPlaces.size()))
        return;
    const TLocationInfo &place = *FPlaces[size_t(index)];
    coState->setEditText(place.State);
    coCity->setEditText(place.City);
    coSublocation->setEditText(place.Sublocation);
}

void TfrmSelectStateAndCity::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Puts the cursor where something is missing: with a state but no city, the city box gets the
    // focus. If all three are filled, the focus stays where Qt put it.
    for (QComboBox *box : {coState, coCity, coSublocation})
        if (box->currentText().isEmpty()) {
            box->setFocus();
            break;
        }
}

void TfrmSelectStateAndCity::Choose(int result)
{
    // Without a current row there is nothing to take, so the dialog stays open.
    if (SelectedIndex() < 0)
        return;
    StoreChoice();
    done(result);
}

// Esc and closing the window arrive here too, so they end with scCancel like the button instead of
// QDialog's own 0. Nothing is stored.
void TfrmSelectStateAndCity::reject()
{
    done(scCancel);
}

void TfrmSelectStateAndCity::StoreChoice()
{
    const int index = SelectedIndex();
    if (index < 0 || index >= int(FPlaces.size()))
        return;
    TLocationInfo &place = *FPlaces[size_t(index)];
    place.CountryCode3 = coCountryCode->currentText().toLatin1();
    place.Country = coCountry->currentText();
    place.State = coState->currentText();
    place.City = coCity->currentText();
    place.Sublocation = coSublocation->currentText();

    // Built after the texts were written into the place, so the changed flags take in what the
    // user has just typed.
    struct Field {
        QComboBox *Box;
        bool Changed;
        QStringList *Passed;
        int Id;
    } fields[] = {{coState, place.IsStateChanged(), FQuestion.StateHistory, fiState},
                  {coCity, place.IsCityChanged(), FQuestion.CityHistory, fiCity},
                  {coSublocation, place.IsSublocationChanged(), FQuestion.SublocationHistory, fiSublocation}};
    TFieldHistories changedInFile;
    for (Field &f : fields) {
        const QString text = f.Box->currentText().trimmed();
        // An edited text that is now blank goes into the place but not into the history.
        const bool moved = f.Changed && !text.isEmpty();
        if (moved) {
            QStringList items = ItemsOf(f.Box);
            AddToHistory(items, text);
            // Clearing an editable box empties its edit as well, so the text is set again after
            // the list is rebuilt.
            f.Box->clear();
            f.Box->addItems(items);
            f.Box->setEditText(text);
        }
        // A list the caller passed in gets the result back and stays out of the settings file; of
        // the others, only those with an edited text are collected for saving.
        if (f.Passed)
            *f.Passed = ItemsOf(f.Box);
        else if (moved)
            changedInFile[f.Id] = ItemsOf(f.Box);
    }
    if (!changedInFile.empty() && !FQuestion.SettingsFile.isEmpty()) {
        try {
            SaveFieldHistories(FQuestion.SettingsFile, changedInFile);
        } catch (const platform::IniFileError &) {
            // A history that cannot be kept costs nothing of the chosen place.
        }
    }
}

void AddToHistory(QStringList &history, const QString &value)
{
    if (value.isEmpty())
        return;
    // Removing comes before prepending, or the new entry would go too: A, B, C with B gives B, A,
    // C. The comparison is case-sensitive, so "paris" does not displace "Paris".
    history.removeAll(value);
    history.prepend(value);
    while (history.size() > MaxHistory)
        history.removeLast();
}

int SelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                       const TStateAndCityQuestion &question, bool &applyToAll, bool &nearestForAll,
                       const std::function<int(QDialog &)> &run)
{
    // No place gives -1 and a single place gives 0, its index; the flags and the place stay
    // untouched.
    if (places.size() < 2)
        return int(places.size()) - 1;

    TfrmSelectStateAndCity dialog(owner, places, question);
    const int result = run ? run(dialog) : dialog.exec();
    // Whatever is not one of the three accepting codes counts as Cancel, including a plain 0 from
    // a custom run.
    if (result != scSelect && result != scSelectForAll && result != scSelectNearestForAll)
        return -1;
    applyToAll = result != scSelect;
    nearestForAll = result == scSelectNearestForAll;
    return dialog.SelectedIndex();
}
