// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice among several places found for one position. The user may edit
// the texts of the chosen place before taking it; edited state, city and
// sublocation texts go to the top of their histories.
#include "geodata/LocationDialogs.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TCountries;
class TImageView;

// Modal results of the choice.
enum TStateAndCityChoice : int { scSelect = 1, scCancel = 2, scSelectForAll = 8, scSelectNearestForAll = 10 };

// "state; city; sublocation (1,50 km)": each empty text a "-", the distance
// with two decimals in the user's notation, in miles when asked.
[[nodiscard]] QString PlaceChoiceText(const TLocationInfo &place, bool useMiles);

class TfrmSelectStateAndCity : public QDialog {
    Q_OBJECT
public:
    TfrmSelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                           const TStateAndCityQuestion &question);
    ~TfrmSelectStateAndCity() override;

    // Off: only "Select" and "Cancel".
    void SetSeveralPositions(bool several);
    // A missing file hides the preview and narrows the dialog.
    void SetImage(const QString &fileName);
    [[nodiscard]] int SelectedIndex() const;
    // Writes the boxes into the selected place and keeps edited texts in the
    // histories (the settings file for those not passed in).
    void StoreChoice();
    void reject() override;

    [[nodiscard]] TImageView &View() const { return *FView; }

    QWidget *pnlPreview;
    QComboBox *coCountryCode;
    QComboBox *coCountry;
    QListWidget *lbStateAndCity;
    QComboBox *coState;
    QComboBox *coCity;
    QComboBox *coSublocation;
    QPushButton *btnSelect;
    QPushButton *btnSelectAll;
    QPushButton *btnSelectNearest;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TImageView *FView = nullptr;
    void ShowPlace(int index);
    void Choose(int result);

    std::vector<std::unique_ptr<TLocationInfo>> &FPlaces;
    TStateAndCityQuestion FQuestion;
    std::unique_ptr<TCountries> FCountries;
};

// The index of the chosen place, or -1 on Cancel (the flags then unchanged).
// With fewer than two places nothing is asked and the result is the number of
// places minus one. applyToAll is set by "Select for All" and "Select Nearest
// for All", nearestForAll by the latter only. run shows the dialog (exec()
// when empty).
[[nodiscard]] int SelectStateAndCity(QWidget *owner, std::vector<std::unique_ptr<TLocationInfo>> &places,
                                     const TStateAndCityQuestion &question, bool &applyToAll,
                                     bool &nearestForAll, const std::function<int(QDialog &)> &run = {});

// Puts the value first into the history, dropping an earlier copy and
// anything beyond the 100 most recent entries; an empty value changes nothing.
void AddToHistory(QStringList &history, const QString &value);
