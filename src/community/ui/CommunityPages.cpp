// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/CommunityPages.h"

#include "community/UploadRules.h"
#include "foundation/VuskLogger.h"

#include <QDesktopServices>

namespace {

// Hands checked web addresses to one replaceable opener, held in a static that both public
// functions share, and to the desktop's browser while that opener is empty.
TCommunityPageOpener &Opener()
{
    static TCommunityPageOpener opener;
    return opener;
}

} // namespace

TCommunityPageOpener SetCommunityPageOpener(TCommunityPageOpener opener)
{
    return std::exchange(Opener(), std::move(opener));
}

bool OpenCommunityPage(const QString &address)
{
    if (!IsWebAddress(address)) {
        LogWriteLine(lcError, QStringLiteral("Not opened, no web address: %1").arg(address));
        return false;
    }
    // Strict parsing turns a malformed address into an empty, invalid URL instead of correcting
    // it.
    const QUrl url(address, QUrl::StrictMode);
    if (Opener())
        Opener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}
