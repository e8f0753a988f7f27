// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small picture of the image a geo dialog asks about.
#include <QString>

class QLabel;

// Shows the image file scaled into the label's size; an unreadable or missing
// file leaves the label empty (the question stays answerable without it).
void ShowImagePreview(QLabel *label, const QString &fileName);
