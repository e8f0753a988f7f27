// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a dialog's Help button opens a topic of its own in the shipped help
// page: a dialog without a Help button passes; one with it needs an address
// whose fragment is an anchor of the page other than the general one about
// dialogs (100), which tells nothing about the dialog itself.

#include "foundation/HelpFiles.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace helptest {

inline QString ShippedHelpPage()
{
    return QStringLiteral(LODESTAMP_SOURCE_DIR "/resources/help/Lodestamp-en.html");
}

inline QSet<QString> ShippedHelpAnchors()
{
    QFile file(ShippedHelpPage());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QSet<QString> anchors;
    static const QRegularExpression id(QStringLiteral("\\bid=\"([^\"]+)\""));
    for (auto it = id.globalMatch(text); it.hasNext();)
        anchors.insert(it.next().captured(1));
    return anchors;
}

inline ::testing::AssertionResult OpensItsOwnHelpTopic(const TfrmLodestampCustomForm &form)
{
    const auto *help = form.findChild<QPushButton *>(QStringLiteral("btnHelp"));
    if (!help)
        return ::testing::AssertionFailure() << "no Help button found";
    if (help->isHidden())
        return ::testing::AssertionSuccess();
    const QString fragment = HelpUrl(ShippedHelpPage(), form.HelpContext()).fragment();
    if (fragment.isEmpty())
        return ::testing::AssertionFailure() << "the Help button opens the top of the page";
    if (fragment == QLatin1String("100"))
        return ::testing::AssertionFailure() << "the Help button opens the general topic about dialogs";
    if (!ShippedHelpAnchors().contains(fragment))
        return ::testing::AssertionFailure() << "the page has no anchor " << fragment.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace helptest
