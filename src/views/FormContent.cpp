// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/FormContent.h"

#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QVBoxLayout>

// Fills a form's content panel with a new empty widget through a margin-free layout; both belong
// to the panel.
QWidget *AddContentWidget(TfrmLodestampCustomForm *form)
{
    auto *content = new QWidget(form->ContentPanel());
    auto *layout = new QVBoxLayout(form->ContentPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return content;
}
