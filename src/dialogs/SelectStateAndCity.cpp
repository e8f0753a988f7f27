// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectStateAndCity.h"

#include "ImagePreview.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int MaxHistory = 100;
constexpr double KilometresPerMile = 1.609344;

enum class TChoice { Select, SelectForAll, SelectNearestForAll };

class TfrmSelectStateAndCity : public QDialog {
public:
    TfrmSelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                           const TStateAndCityQuestion &question);

    [[nodiscard]] int SelectedIndex() const { return FList->indexOfTopLevelItem(FList->currentItem()); }
    [[nodiscard]] TChoice Choice() const { return FChoice; }
    // Writes the box texts into the selected place's current values.
    void ApplyEdits() const;

private:
    void ShowPlace(int index);
    void Choose(TChoice choice);

    std::vector<std::unique_ptr<TLocationInfo>> &FPlaces;
    TChoice FChoice = TChoice::Select;
    QTreeWidget *FList = nullptr;
    QLineEdit *FCountryCode = nullptr;
    QLineEdit *FCountry = nullptr;
    QLineEdit *FState = nullptr;
    QLineEdit *FCity = nullptr;
    QLineEdit *FSublocation = nullptr;
};

QString DistanceText(double kilometres, bool useMiles)
{
    if (useMiles)
        return QStringLiteral("%1 miles").arg(kilometres / KilometresPerMile, 0, 'f', 2);
    return QStringLiteral("%1 km").arg(kilometres, 0, 'f', 2);
}

TfrmSelectStateAndCity::TfrmSelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                                               const TStateAndCityQuestion &question)
    : QDialog(owner), FPlaces(places)
{
    setWindowTitle(QStringLiteral("Select State And City"));

    FList = new QTreeWidget(this);
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels({GetUiText(201), GetUiText(202), GetUiText(203), GetUiText(204), GetUiText(205),
                            QString()});
    for (const auto &place : places)
        new QTreeWidgetItem(FList, {QString::fromLatin1(place->CountryCode3), place->Country, place->State,
                                    place->City, place->Sublocation,
                                    DistanceText(place->Distance, question.UseMiles)});
    FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto *image = new QLabel(this);
    image->setMinimumSize(160, 120);
    image->setAlignment(Qt::AlignCenter);
    ShowImagePreview(image, question.FileName);

    FCountryCode = new QLineEdit(this);
    FCountry = new QLineEdit(this);
    FState = new QLineEdit(this);
    FCity = new QLineEdit(this);
    FSublocation = new QLineEdit(this);
    auto *form = new QFormLayout;
    form->addRow(GetUiText(201), FCountryCode);
    form->addRow(GetUiText(202), FCountry);
    form->addRow(GetUiText(203), FState);
    form->addRow(GetUiText(204), FCity);
    form->addRow(GetUiText(205), FSublocation);

    auto *middle = new QHBoxLayout;
    middle->addWidget(image);
    middle->addLayout(form, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto addButton = [&](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    auto *select = addButton(GetUiText(228));
    select->setDefault(true);
    auto *forAll = addButton(QStringLiteral("Select For All"));
    auto *nearestForAll = addButton(GetUiText2(211));
    auto *cancel = addButton(GetUiText(9));
    forAll->setVisible(question.OfferForAll);
    nearestForAll->setVisible(question.OfferForAll);

    connect(select, &QPushButton::clicked, this, [this] { Choose(TChoice::Select); });
    connect(forAll, &QPushButton::clicked, this, [this] { Choose(TChoice::SelectForAll); });
    connect(nearestForAll, &QPushButton::clicked, this, [this] { Choose(TChoice::SelectNearestForAll); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(TChoice::Select); });
    connect(FList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { ShowPlace(FList->indexOfTopLevelItem(item)); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addLayout(middle);
    layout->addLayout(buttons);

    FList->setCurrentItem(FList->topLevelItem(0));
    resize(640, 420);
}

void TfrmSelectStateAndCity::ShowPlace(int index)
{
    if (index < 0 || index >= int(FPlaces.size()))
        return;
    const TLocationInfo &place = *FPlaces[size_t(index)];
    FCountryCode->setText(QString::fromLatin1(place.CountryCode3));
    FCountry->setText(place.Country);
    FState->setText(place.State);
    FCity->setText(place.City);
    FSublocation->setText(place.Sublocation);
}

void TfrmSelectStateAndCity::Choose(TChoice choice)
{
    if (SelectedIndex() < 0)
        return;
    FChoice = choice;
    accept();
}

void TfrmSelectStateAndCity::ApplyEdits() const
{
    TLocationInfo &place = *FPlaces[size_t(SelectedIndex())];
    place.CountryCode3 = FCountryCode->text().toLatin1();
    place.Country = FCountry->text();
    place.State = FState->text();
    place.City = FCity->text();
    place.Sublocation = FSublocation->text();
}

} // namespace

void AddToHistory(QStringList &history, const QString &value)
{
    if (value.isEmpty())
        return;
    history.removeAll(value);
    history.prepend(value);
    while (history.size() > MaxHistory)
        history.removeLast();
}

int SelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                       const TStateAndCityQuestion &question, bool &applyToAll, bool &nearestForAll)
{
    if (places.size() < 2)
        return int(places.size()) - 1;

    TfrmSelectStateAndCity dialog(owner, places, question);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    dialog.ApplyEdits();
    const int index = dialog.SelectedIndex();
    const TLocationInfo &place = *places[size_t(index)];
    if (question.StateHistory && place.IsStateChanged())
        AddToHistory(*question.StateHistory, place.State);
    if (question.CityHistory && place.IsCityChanged())
        AddToHistory(*question.CityHistory, place.City);
    if (question.SublocationHistory && place.IsSublocationChanged())
        AddToHistory(*question.SublocationHistory, place.Sublocation);

    applyToAll = dialog.Choice() != TChoice::Select;
    nearestForAll = dialog.Choice() == TChoice::SelectNearestForAll;
    return index;
}
