// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

// Fontconfig's set-up: its configuration files parsed and the font caches
// of the system read, which Qt's font database asks for when the window
// first measures a text. A thread of its own makes it while Qt starts;
// fontconfig keeps the one configuration it made, and Qt's own request then
// finds it made. The destructor waits for the thread.
class TFontConfigWarmUp {
public:
    TFontConfigWarmUp();
    ~TFontConfigWarmUp();
    TFontConfigWarmUp(const TFontConfigWarmUp &) = delete;
    TFontConfigWarmUp &operator=(const TFontConfigWarmUp &) = delete;

    // Waits until the configuration is made (or failed).
    void Wait();

private:
    std::thread FThread;
};
