// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/SystemInfo.h"

#include "foundation/StringRoutines.h"

#include <QFile>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr qsizetype NameBufferChars = 16; // names of up to 15 characters

QByteArray unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QByteArray GetWindowsUserName()
{
    QByteArray name;
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else
        name = qgetenv("USER");
    return name.size() < NameBufferChars ? name : QByteArray();
}

QByteArray GetWindowsComputerName()
{
    char buffer[256] = {};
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
    port = ParseDigitsAt(entry, static_cast<int>(colon) + 2, 0);
}

void GetInternetExplorerProxy(QByteArray &server, int &port)
{
    server.clear();
    port = 0;
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const QByteArray value = qgetenv(name);
        if (!value.trimmed().isEmpty()) {
            ParseProxyText(value, server, port);
            return;
        }
    }
}

void TStrSplitter::Split(const QByteArray &text, const QByteArray &separator)
{
    FText = text;
    FSeparator = separator;
    FSeparatorLength = static_cast<int>(separator.size());
    FParts.clear();
    FCount = 1;
    if (separator.isEmpty())
        return;
    qsizetype start = 0;
    qsizetype found;
    while ((found = text.indexOf(separator, start)) >= 0) {
        FParts.append(text.mid(start, found - start));
        start = found + separator.size();
    }
    if (FParts.isEmpty())
        return;
    FParts.append(text.mid(start));
    FCount = static_cast<int>(FParts.size());
}

QByteArray TStrSplitter::GetPart(int index) const
{
    if (FParts.isEmpty())
        return index == 0 ? FText : QByteArray();
    return index >= 0 && index < FParts.size() ? FParts[index] : QByteArray();
}

TWindowsVersionInfo::TWindowsVersionInfo()
{
    struct utsname names {};
    if (::uname(&names) == 0) {
        FValid = true;
        FSystemName = names.sysname;
        FRelease = names.release;
        FMachine = names.machine;
    }
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray name, version, pretty;
        const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("PRETTY_NAME="))
                pretty = unquote(line.mid(12));
            else if (line.startsWith("NAME="))
                name = unquote(line.mid(5));
            else if (line.startsWith("VERSION="))
                version = unquote(line.mid(8));
        }
        FOsName = !pretty.isEmpty() ? pretty : (name + ' ' + version).trimmed();
        break;
    }
    BuildDescription(FDescription);
}

void TWindowsVersionInfo::BuildDescription(QByteArray &text) const
{
    if (!FValid) {
        text = "Fehler bei der Ermittlung der Windows-Version";
        return;
    }
    text = FOsName.isEmpty() ? FSystemName : FOsName;
    text += " (" + FSystemName + ' ' + FRelease + ", " + FMachine + ')';
}
