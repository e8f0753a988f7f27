// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Data templates: XMP files of chosen fields in the data folder's
// "templates" folder. Saving a record as a template, the name dialog and the
// chooser used before a template is assigned.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;
class TimageData;

// The list of existing templates and the name typed for a new one; the name
// box turns the characters a file name cannot hold into "_".
class TfrmSaveTemplate : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSaveTemplate(QWidget *owner);
    void FillTemplates(const QString &templateFolder);
    [[nodiscard]] QString GetTemplateName() const;
    void reject() override { done(2); }

    QLineEdit *edName = nullptr;
    QListWidget *lbTemplates = nullptr;
    QPushButton *btnOk = nullptr;
};

// The chooser of an existing template; OK only with one selected.
class TfrmLoadTemplate : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLoadTemplate(QWidget *owner);
    void FillTemplates(const QString &templateFolder);
    [[nodiscard]] QString GetTemplateName() const;
    void reject() override { done(2); }

    QListWidget *lbTemplates = nullptr;
    QPushButton *btnOk = nullptr;
};

// Asks for the fields ("Data\Edit\Save" remembers them) and the name, then
// writes the record's chosen fields through ExifTool. True when a template
// was written; errors are shown, never thrown.
bool SaveImageDataAsTemplate(QWidget *owner, TimageData &record, const QString &settingsFileName,
                             const QString &dataFolder, const QString &exifToolPath);

struct TEditLocationSettings;

// The template manager: new, edit, rename and delete act on the template
// folder at once; only OK (also Escape) closes it.
class TfrmTemplatesEdit : public QDialog {
    Q_OBJECT

public:
    TfrmTemplatesEdit(QWidget *owner, const TEditLocationSettings &settings);
    ~TfrmTemplatesEdit() override;

    void FillTemplates(const QString &select);
    // Edits the named template in the image-data editor, or a new one
    // without a name.
    void EditTemplate(const QString &name);
    void RenameTemplate();
    void DeleteTemplate();
    void reject() override { done(1); }

    // The name query (tests answer it): ok false for Cancel.
    std::function<QString(const QString &caption, const QString &current, bool &ok)> OnAskName;
    // Runs the editor modally (tests answer it); its modal result.
    std::function<int(QDialog &editor)> OnRunEditor;

    QListWidget *lbTemplates = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnRename = nullptr, *btnDelete = nullptr,
                *btnOk = nullptr;

protected:
    // Enter in the list edits the selected template, Delete deletes it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QString AskTemplateName(const QString &caption, const QString &current);
    [[nodiscard]] QString SelectedName() const;
    void UpdateButtons();

    std::unique_ptr<TEditLocationSettings> FSettings;
    QString FFolder;
};
