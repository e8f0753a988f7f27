// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The photo-community dialogs with sample content, over canned replies of
// the services: no shot reaches the network.
#include <QWidget>

#include <memory>

std::unique_ptr<QWidget> uploadWuroForm(QWidget *main);
std::unique_ptr<QWidget> uploadWuroRunningForm(QWidget *main);
std::unique_ptr<QWidget> uploadMaveloForm(QWidget *main);
std::unique_ptr<QWidget> uploadReplaceForm(QWidget *main);
std::unique_ptr<QWidget> selectAlbumForm(QWidget *main);
