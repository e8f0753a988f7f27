// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// AddContentWidget belongs to the dialogs' base form.
#include "settings/ui/ufrmLodestampCustomForm.h"
