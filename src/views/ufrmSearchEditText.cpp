// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSearchEditText.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Shows the given text in a plain editor inside the base form and hands the edited text back
// through GetConditionText. Nothing is parsed here; the caller does that.
TfrmSearchEditText::TfrmSearchEditText(QWidget *owner, const QString &text) : TfrmLodestampCustomForm(owner)
{
    setObjectName(QStringLiteral("frmSearchEditText"));
    setWindowFlag(Qt::Tool);
    btnHelp->hide();
    auto *layout = new QVBoxLayout(ContentPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    memCondition = new QPlainTextEdit(ContentPanel());
    memCondition->setObjectName(QStringLiteral("memCondition"));
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    memCondition->setFont(font);
    // Long lines scroll instead of wrapping, so the indentation stays readable.
    memCondition->setLineWrapMode(QPlainTextEdit::NoWrap);
    memCondition->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memCondition->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memCondition->setPlainText(text);
    memCondition->setMinimumSize(460, 260);
    layout->addWidget(memCondition);
    // Escape in the memo closes with Cancel: the dialog's own reject does it.
}

// Returns the text as typed, whatever the dialog result, so callers check the result first.
QString TfrmSearchEditText::GetConditionText() const { return memCondition->toPlainText(); }
