// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small picture of the image a dialog works on.

class QObject;
class QWidget;
class TImageView;

// Puts a preview on the panel: the panel and the view take the program's
// preview background colour; RAW files show their EXIF thumbnail, the picture
// is fitted into the panel and centred, and refitted whenever the panel
// changes size. The view belongs to owner and is freed with it; a missing or
// unreadable file leaves it empty.
TImageView *CreateDialogPreview(QObject *owner, QWidget *panel, int transitionEffect = 0);
