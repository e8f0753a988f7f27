// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ui/WindowRoutines.h"

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <csignal>
#include <cstdlib>

void SetControlsEnabled(QWidget *container, bool enabled)
{
    for (QWidget *child : container->findChildren<QWidget *>())
        child->setEnabled(enabled);
}

bool SaveMainFormScreenshot(const QString &path, QWidget *mainForm)
{
    if (!mainForm) {
        for (QWidget *candidate : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(candidate) && candidate->isVisible()) {
                mainForm = candidate;
                break;
            }
    }
    if (!mainForm)
        return false;
    const QRect area = mainForm->frameGeometry();
    QPixmap shot;
    if (QScreen *screen = mainForm->screen())
        shot = screen->grabWindow(0, area.x() - screen->geometry().x(), area.y() - screen->geometry().y(),
                                  area.width(), area.height());
    if (shot.isNull() || shot.size() != area.size())
        shot = mainForm->grab();
    return !shot.isNull() && shot.save(path, "BMP");
}

void CreateTestError()
{
    std::raise(SIGFPE);
    // Reached only when the signal is ignored or handled and returns.
    std::abort();
}
