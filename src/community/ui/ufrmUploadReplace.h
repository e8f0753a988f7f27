// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conflict dialog of a synchronisation run: for one image, every field
// that differs from its remote photo and asks the user, with the local and
// the server's value and the actions the field offers. Accepting writes the
// chosen actions into the run's options, for this image or for all that
// follow; Skip leaves the image alone; Cancel stops the run.
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QComboBox>
#include <QList>
#include <QPixmap>

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TCommunityImageView;
class TImageCommunity;
class TImageCommunitySyncData;
class TSettings;
namespace Ui {
class TfrmUploadReplace;
}

// A combo of conflict actions: each item carries its action, is drawn
// centred with the action's direction icon and may span several lines.
class TConflictActionCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TConflictActionCombo(QWidget *parent = nullptr);
    // The height of every item; at least 16.
    [[nodiscard]] int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    [[nodiscard]] int Action(int index) const;
    // Selects the item of the action (the first item when none has it).
    void SelectAction(int action);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The three direction icons: 0 to the server, 1 to the local image, 2
    // both ways.
    [[nodiscard]] static const std::array<QPixmap, 3> &ActionIcons();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int FItemHeight = 16;
};

// Adds the action's text as an item, its words on lines narrower than the
// combo's width less 48 pixels when wrapped; a text of more lines than the
// item height holds makes the items that much higher.
void AddWrappedItem(TConflictActionCombo &combo, const QString &text, int action, bool wrapped);

// Draws an action item: its lines centred, one line height apart, with the
// action's icon left or right of the text.
void DrawActionItem(QPainter &painter, const QRect &rect, const QString &text, int action);

class TfrmUploadReplace : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // imagesLeft counts the current image; the data and the client are the
    // run's, used while its worker waits.
    TfrmUploadReplace(QWidget *owner, int imagesLeft, TSettings &settings, TImageCommunitySyncData &data,
                      TImageCommunity &client);
    ~TfrmUploadReplace() override;

    void SetTexts() override;
    // Writes the shown rows' actions (asking again unless for all) and
    // closes with OK.
    void btnOkClick(bool forAll);

    [[nodiscard]] bool IsRowShown(int field) const { return FShown[size_t(field)]; }
    [[nodiscard]] TConflictActionCombo *ActionCombo(int field) const;

    QPushButton *btnSkip = nullptr;
    QPushButton *btnOkForAll = nullptr;
    TCommunityImageView *imgLocal = nullptr;
    TCommunityImageView *imgRemote = nullptr;
    QLabel *lblImageSizeLocal = nullptr;
    QLabel *lblImageSizeRemote = nullptr;
    QLineEdit *edPrivacyLocal = nullptr;
    QLineEdit *edPrivacyRemote = nullptr;
    QGroupBox *grpData = nullptr;
    QLineEdit *edPositionLocal = nullptr;
    QLineEdit *edPositionRemote = nullptr;
    QLineEdit *edCaptionLocal = nullptr;
    QLineEdit *edCaptionRemote = nullptr;
    QPlainTextEdit *edDescriptionLocal = nullptr;
    QPlainTextEdit *edDescriptionRemote = nullptr;
    QListWidget *lbKeywordsLocal = nullptr;
    QListWidget *lbKeywordsRemote = nullptr;
    QLineEdit *edCategoriesLocal = nullptr;
    QLineEdit *edCategoriesRemote = nullptr;

private:
    void AddButtons(int imagesLeft);
    void ShowRows();
    void FillImageRow();
    void FillValues();
    void FillActions();
    void LoadRemotePhoto();
    [[nodiscard]] QList<QWidget *> RowWidgets(int field) const;

    TSettings &FSettings;
    TImageCommunitySyncData &FData;
    TImageCommunity &FClient;
    std::array<bool, 7> FShown{};
    std::unique_ptr<Ui::TfrmUploadReplace> FUi;
};
