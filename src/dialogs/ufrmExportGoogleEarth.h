// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options of a KML/KMZ export: captions, thumbnails, links to the image
// files, marker icons, the information fields and their language, the
// tracks, and named option templates. The dialog edits the options object it
// is given; after OK it holds the dialog's values. The rules live in
// ExportGoogleEarthRules.h; this form forwards between them and its controls.

#include "dialogs/ExportGoogleEarthRules.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class TExportGoogleEarthSettings;
class TSettings;
class TimageData;

namespace Ui {
class TfrmExportGoogleEarth;
}

class TfrmExportGoogleEarth : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1010;
    // The context under which the caption editor keeps its last template.
    static constexpr char CaptionTemplateContext[] = "GoogleEarthExport";

    // Nothing is owned; the first image serves the caption example.
    TfrmExportGoogleEarth(QWidget *owner, const TSettings &settings, TExportGoogleEarthSettings &options,
                          std::vector<TimageData *> images);
    ~TfrmExportGoogleEarth() override;

    // Whether tracks are shown on the map; without them the track options
    // stay disabled.
    void SetTracksAvailable(bool value);
    void SetTexts() override;

    // The controls as values.
    [[nodiscard]] TExportGoogleEarthValues GetValues() const;
    [[nodiscard]] TExportGoogleEarthStates GetStates() const;
    [[nodiscard]] const QStringList &RecentCaptions() const { return FRecentCaptions; }
    [[nodiscard]] const QStringList &RecentWebAddresses() const { return FRecentWebAddresses; }

    // Opens the caption template editor; returns its modal result. The owner
    // passes its own runner so that scripted runs reach it too.
    std::function<int(QDialog &)> RunDialog = [](QDialog &dialog) { return dialog.exec(); };
    // Asks for a template name; false when cancelled. Tests replace it.
    std::function<bool(QString &name)> AskName;

    void btnEditCaptionCustomClick();
    void btnSaveClick();
    void btnRemoveClick();
    // The user chose a template in coTemplates.
    void coTemplatesSelect(int index);
    // Leaving the two edits with recent lists.
    void edCaptionCustomExit();
    void edWebsiteExit();

    std::unique_ptr<Ui::TfrmExportGoogleEarth> FUi;

public slots:
    // OK: refuses while linking lacks a web address, else stores the options.
    void accept() override;

private:
    void ConnectControls();
    void FillLanguages();
    void FillControls();
    void FillFieldList(const std::vector<TExportFieldRow> &rows, int selected);
    void FillRecentList(QComboBox *box, const QStringList &list);
    void FillTemplateNames(const QString &selected);
    void UpdateStates();
    void UpdateExample();
    // A control changed: states and example follow, and the template choice
    // no longer holds unless the controls are being filled.
    void UserChanged();
    void LinkCheck();
    void ChangeFields(const std::function<int(std::vector<TExportFieldRow> &rows, int selected)> &change);
    void ReportError(const std::exception &error);

    const TSettings &FSettings;
    TExportGoogleEarthSettings &FOptions;
    std::vector<TimageData *> FImages;
    QStringList FRecentCaptions;
    QStringList FRecentWebAddresses;
    bool FTracksAvailable = false;
    bool FLoading = false;
};

// Shows the options dialog modally through run (the main window's modal
// runner, which also opens the caption editor) and returns whether it closed
// with OK; then options hold the chosen values.
bool ShowExportGoogleEarthOptions(QWidget *owner, const TSettings &settings, TExportGoogleEarthSettings &options,
                                  const std::vector<TimageData *> &images, bool tracksAvailable,
                                  const std::function<int(QDialog &)> &run);
