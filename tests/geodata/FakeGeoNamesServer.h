// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fake server is shared by every test folder now.
#include "../common/FakeGeoNamesServer.h"
