// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The name prompt of the search templates.

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmSearchAddRenameTemplate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSearchAddRenameTemplate(QWidget *owner);
    // OK only while the trimmed name is not empty.
    void coNameChange();

    QLabel *lblName = nullptr;
    QComboBox *coName = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Asks for a template name; true with the trimmed name after OK, false (the
// name unchanged) otherwise.
bool AskSearchTemplateName(QWidget *owner, const QString &title, const QString &label, QString &name,
                           const QStringList &names);

// Stands in for the prompt in tests; an empty function brings the prompt back.
using TSearchTemplateNameAsker =
    std::function<bool(const QString &title, const QString &label, QString &name, const QStringList &names)>;
TSearchTemplateNameAsker SetSearchTemplateNameAsker(TSearchTemplateNameAsker asker);
