// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Included by a test executable that shows a web page: Chromium's flags and
// shared GL contexts, set before the application object exists.
#include <QCoreApplication>

namespace testsupport {

inline const bool WebEnginePrepared = [] {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --disable-logging --disable-renderer-backgrounding "
                                               "--disable-background-timer-throttling --disable-backgrounding-occluded-windows");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

} // namespace testsupport
