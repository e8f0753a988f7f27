// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the services' pages in the web browser. The addresses come from
// the settings; only http and https addresses are opened. Tests replace the
// opener to see which page would open.
#include <QString>
#include <QUrl>

#include <functional>

using TCommunityPageOpener = std::function<void(const QUrl &url)>;

// Installs the opener (an empty one brings the desktop's browser back) and
// returns the one it replaces.
TCommunityPageOpener SetCommunityPageOpener(TCommunityPageOpener opener);

// Opens the address; false, opening nothing, for anything but a web address.
bool OpenCommunityPage(const QString &address);
