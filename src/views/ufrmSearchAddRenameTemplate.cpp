// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSearchAddRenameTemplate.h"

#include "foundation/Strings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Asks for a template name, either through a modal prompt or through a replacement function held
// in one static that is created on first use. AskSearchTemplateName looks for the replacement
// first; otherwise it fills the prompt, runs it and writes the name back only after result 1.
TSearchTemplateNameAsker &asker()
{
    static TSearchTemplateNameAsker instance;
    return instance;
}
} // namespace

TfrmSearchAddRenameTemplate::TfrmSearchAddRenameTemplate(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSearchAddRenameTemplate"));
    auto *layout = new QVBoxLayout(this);
    lblName = new QLabel(this);
    coName = new QComboBox(this);
    coName->setEditable(true);
    // Pressing Enter must not add the typed text to the list of existing names.
    coName->setInsertPolicy(QComboBox::NoInsert);
    coName->setMinimumWidth(260);
    lblName->setBuddy(coName);
    btnOk = new QPushButton(GetUiText(8), this);
    btnCancel = new QPushButton(GetUiText(9), this);
    btnOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addWidget(lblName);
    layout->addWidget(coName);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(coName, &QComboBox::editTextChanged, this, [this] { coNameChange(); });
}

// Trims as AskSearchTemplateName does, so an accepted name is never blank.
void TfrmSearchAddRenameTemplate::coNameChange() { btnOk->setEnabled(!coName->currentText().trimmed().isEmpty()); }

bool AskSearchTemplateName(QWidget *owner, const QString &title, const QString &label, QString &name,
                           const QStringList &names)
{
    if (asker())
        return asker()(title, label, name, names);
    TfrmSearchAddRenameTemplate prompt(owner);
    prompt.setWindowTitle(title);
    prompt.lblName->setText(label);
    prompt.coName->addItems(names);
    // Adding items to an empty combo box selects the first one; this undoes it.
    prompt.coName->setCurrentIndex(-1);
    prompt.coName->setEditText(name);
    // With no names and an empty start name the text never changes and no signal comes, so OK is
    // set by hand.
    prompt.coNameChange();
    if (prompt.exec() != 1)
        return false;
    name = prompt.coName->currentText().trimmed();
    return true;
}

// Returns the former function, so a caller can put it back later.
TSearchTemplateNameAsker SetSearchTemplateNameAsker(TSearchTemplateNameAsker replacement)
{
    std::swap(asker(), replacement);
    return replacement;
}
