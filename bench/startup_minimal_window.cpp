// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of the start-up benchmark: a Qt Widgets program that shows one
// empty window of the main window's size and, once it has been painted,
// prints "shown" with the moment on the steady clock and ends, as the program
// does when asked to.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

class TMinimalWindow : public QWidget {
protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Show && windowHandle())
            windowHandle()->installEventFilter(this);
        return QWidget::event(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // The window paints itself while the event is handled.
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("shown %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TMinimalWindow window;
    window.resize(1040, 780);
    window.show();
    return app.exec();
}
