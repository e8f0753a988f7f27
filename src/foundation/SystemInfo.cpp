// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/SystemInfo.h"

#include "foundation/StringRoutines.h"

#include <pwd.h>
#include <unistd.h>

namespace {

// Asks the system for the user name, the host name and the proxy settings. Both names keep to the
// limit set by this constant, but a user name that is too long is dropped whole, while a computer
// name is cut. GetInternetExplorerProxy chooses an environment variable and leaves its text to
// ParseProxyText.
constexpr qsizetype NameBufferChars = 16; // names of up to 15 characters

} // namespace

QByteArray GetWindowsUserName()
{
    QByteArray name;
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with found null when the user has no entry, so both are tested. The
    // strings lie in buffer, and name takes a copy.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else
        name = qgetenv("USER");
    return name.size() < NameBufferChars ? name : QByteArray();
}

QByteArray GetWindowsComputerName()
{
    char buffer[256] = {};
    // The last byte stays zero, so a cut host name is still terminated.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    QByteArray name(buffer);
    name = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.')).toUpper();
    return name.left(NameBufferChars - 1);
}

void ParseProxyText(const QByteArray &text, QByteArray &server, int &port)
{
    server.clear();
    port = 0;
    QByteArray entry = text.trimmed();
    if (entry.contains('=')) {
        const qsizetype http = entry.indexOf("http=");
        if (http < 0)
            return;
        entry = entry.mid(http + 5);
        const qsizetype end = entry.indexOf(';');
        if (end >= 0)
            entry.truncate(end);
    }
    // The environment's URL form: scheme, credentials and path go.
    const qsizetype scheme = entry.indexOf("://");
    // Scheme and credentials may contain colons, so they must go before the search for the port's
    // colon.
    if (scheme >= 0)
        entry = entry.mid(scheme + 3);
    const qsizetype at = entry.lastIndexOf('@');
    if (at >= 0)
        entry = entry.mid(at + 1);
    const qsizetype slash = entry.indexOf('/');
    if (slash >= 0)
        entry.truncate(slash);
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0)
        return;
    server = entry.left(colon);
    // ParseDigitsAt counts from 1: in "host:3128" colon is 4, and position 6 is the "3".
    port = ParseDigitsAt(entry, static_cast<int>(colon) + 2, 0);
}

void GetInternetExplorerProxy(QByteArray &server, int &port)
{
    server.clear();
    port = 0;
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const QByteArray value = qgetenv(name);
        // The first variable that is not blank decides, even if its text yields no server.
        if (!value.trimmed().isEmpty()) {
            ParseProxyText(value, server, port);
            return;
        }
    }
}
