// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// Questions to the operating system: names of the user and the computer (the
// stored passwords are bound to them), the proxy server, and a description of
// the running system.

// The logged-on user's name; empty when it is longer than 15 characters or
// cannot be found (the stored-password format relies on this limit).
[[nodiscard]] QByteArray GetWindowsUserName();
// The computer's name as a NetBIOS-style name: the host name without domain,
// upper case, at most 15 characters; empty on failure.
[[nodiscard]] QByteArray GetWindowsComputerName();

// The proxy server for web requests, from the http_proxy (then HTTP_PROXY,
// https_proxy, HTTPS_PROXY) environment. Server empty and port 0 when none is
// set or the entry names no port.
void GetInternetExplorerProxy(QByteArray &server, int &port);
// The proxy text rules: a per-protocol list ("ftp=h:21;http=h2:8080") counts
// only its "http=" entry; a single entry is host and port. Accepts a URL form
// ("http://user@host:3128/") as the environment holds it.
void ParseProxyText(const QByteArray &text, QByteArray &server, int &port);

// Splits a text at every occurrence of a separator (of any length).
class TStrSplitter {
public:
    void Split(const QByteArray &text, const QByteArray &separator);
    // The number of parts: occurrences of the separator plus one.
    [[nodiscard]] int Count() const { return FCount; }
    // The part at the index; the whole text when there was no separator; empty
    // for an index outside the parts.
    [[nodiscard]] QByteArray GetPart(int index) const;

private:
    QByteArray FText;
    QByteArray FSeparator;
    int FSeparatorLength = 0;
    int FCount = 0;
    QList<QByteArray> FParts; // empty when the separator did not occur
};

// A description of the running operating system: its name and version from
// os-release, the kernel release and the machine architecture from uname.
class TWindowsVersionInfo {
public:
    TWindowsVersionInfo();
    void BuildDescription(QByteArray &text) const;
    [[nodiscard]] const QByteArray &Description() const { return FDescription; }

    QByteArray FSystemName;  // "Linux"
    QByteArray FRelease;     // kernel release
    QByteArray FMachine;     // "x86_64"
    QByteArray FOsName;      // os-release PRETTY_NAME, or NAME and VERSION
    bool FValid = false;

private:
    QByteArray FDescription;
};
