// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Edits one text template: menus insert placeholders, an option panel edits
// the placeholder under the caret, an example shows the result for a sample
// image, and named templates live in the settings file.

#include "dialogs/TextTemplateEdit.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TimageData;

class TfrmEditImageDataTextTemplate : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    enum TMode { tmCaption = 0, tmFileName = 1 };

    // count: the number of selected images; sample may be null (no example).
    TfrmEditImageDataTextTemplate(QWidget *owner, TimageData *sample, int count, const QString &iniFileName,
                                  const QString &section, const QString &contextName, TMode mode, int lengthUnit);
    ~TfrmEditImageDataTextTemplate() override;

    [[nodiscard]] QString GetTemplateText() const;
    void SetTemplateText(const QString &text);
    void ShowHelpButton(int helpContext);
    void SetTexts() override;

    // The timer's work: the option panel of the placeholder under the caret.
    void UpdateFromCaret();
    // The placeholder codes whose menu entries are checked now.
    [[nodiscard]] QList<int> CheckedMenuCodes(QMenu *menu) const;
    // The entry of a code in the placeholder menus, for a click.
    [[nodiscard]] QAction *PlaceholderAction(int code) const;
    [[nodiscard]] QGroupBox *ShownOptionGroup() const;
    [[nodiscard]] const TNamedTemplates &NamedTemplates() const { return FTemplates; }

    void btnSaveClick();
    void btnRemoveClick();

    // Asks for a template name; false when cancelled. Tests replace it.
    std::function<bool(QString &name)> AskName;

    QLabel *lblSchema = nullptr;
    QToolButton *btnFile = nullptr, *btnLocation = nullptr, *btnDate = nullptr, *btnDescription = nullptr,
                *btnCamera = nullptr, *btnContact = nullptr;
    QMenu *mnuFile = nullptr, *mnuLocation = nullptr, *mnuDate = nullptr, *mnuDescription = nullptr,
          *mnuCamera = nullptr, *mnuContact = nullptr;
    QLineEdit *edTemplate = nullptr;

    QGroupBox *grpDateOptions = nullptr;
    QToolButton *btnDateOptions = nullptr;
    QMenu *mnuDateOptions = nullptr;

    QGroupBox *grpCounterOptions = nullptr;
    QLabel *lblCounterOptionsStart = nullptr;
    QSpinBox *edCounterOptionsStart = nullptr;
    QCheckBox *cbtnCounterRandom = nullptr;
    QGroupBox *grpCounterOptionsDigits = nullptr;
    QRadioButton *rbtnCounterOptionsDigitsAuto = nullptr, *rbtnCounterOptionsDigitsCustom = nullptr;
    QSpinBox *edCounterOptionsDigits = nullptr;

    QGroupBox *grpCoordinatesOptions = nullptr;
    QRadioButton *rbtnCoordinatesBoth = nullptr, *rbtnCoordinatesLatitude = nullptr,
                 *rbtnCoordinatesLongitude = nullptr, *rbtnCoordinateFormatHexagesimal = nullptr,
                 *rbtnCoordinateFormatDecimal = nullptr;
    QLabel *lblCoordDec = nullptr;
    QSpinBox *edCoordDec = nullptr;

    QGroupBox *grpTextOptions = nullptr;
    QLabel *lblTextFrom = nullptr, *lblTextLength = nullptr;
    QSpinBox *edTextFrom = nullptr, *edTextLength = nullptr;

    QGroupBox *grpSpeedOptions = nullptr;
    QRadioButton *rbtnSpeedDefault = nullptr, *rbtnSpeedMetric = nullptr, *rbtnSpeedImperial = nullptr;
    QGroupBox *grpAltitudeOptions = nullptr;
    QRadioButton *rbtnAltitudeDefault = nullptr, *rbtnAltitudeMetric = nullptr, *rbtnAltitudeImperial = nullptr;

    QLabel *lblExampleLabel = nullptr, *lblExampleResult = nullptr;
    QGroupBox *grpSavedTemplates = nullptr;
    QComboBox *coTemplates = nullptr;
    QPushButton *btnSave = nullptr, *btnRemove = nullptr;
    QTimer *timEditSelChange = nullptr;

protected:
    void done(int result) override;

private:
    void CreateControls();
    void BuildMenus();
    void BuildDateMenu();
    QMenu *AddFieldButton(QToolButton *&button);
    void InsertPlaceholder(int code);
    void MenuAboutToShow(QMenu *menu);
    void DateMenuAboutToShow();
    void SetDateOption(const QString &option);
    void WriteOption();
    void UpdateExample();
    void UpdateTemplateSelection();
    void FillTemplateList();
    void WriteTemplates();
    void coTemplatesSelect(int index);

    TimageData *FSample;
    int FCount;
    QString FIniFileName, FSection, FContext;
    TMode FMode;
    int FLengthUnit;
    bool FFirstTick = true;
    bool FLoading = false;
    TTemplatePlaceholder FPlaceholder;
    TUnitChoice FSpeedChoice = TUnitChoice::Default, FAltitudeChoice = TUnitChoice::Default;
    TNamedTemplates FTemplates;
};

// The input box for a template's name ("Save Template"); false when cancelled.
bool InputTemplateName(QWidget *owner, QString &name);
// Asks for the name of a template to save until it is usable: an empty
// (trimmed) name is refused, an existing one asks whether to replace it (No
// asks again). Returns the trimmed name, or an empty one when the user gives
// up.
[[nodiscard]] QString AskTemplateName(QWidget *owner, const std::function<bool(QString &name)> &askName,
                                      const std::function<bool(const QString &name)> &exists);
