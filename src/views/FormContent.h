// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class TfrmLodestampCustomForm;

// A widget filling the dialog's content panel, for a Designer form to set up.
QWidget *AddContentWidget(TfrmLodestampCustomForm *form);
