// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImagePreview.h"

#include "foundation/ui/WindowRoutines.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h" // completes the view's members

#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace {

// Refits the picture whenever its view gets a new size: as the panel it
// sits on is resized, and as a dialog opens and its layout first reaches the
// view (a hidden widget learns its size only then).
class TPanelFitter : public QObject {
public:
    explicit TPanelFitter(TImageView *view) : QObject(view), FView(view)
    {
        view->ShownView()->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            FView->AdjustToParent();
        return QObject::eventFilter(watched, event);
    }

private:
    TImageView *FView;
};

} // namespace

TImageView *CreateDialogPreview(QObject *owner, QWidget *panel, int transitionEffect)
{
    const QColor background = PreviewBackgroundColor();
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    panel->setPalette(palette);
    auto *view = new TImageView(owner);
    view->SetParentPanel(panel);
    view->SetRawLoadMode(rlmExifThumbnail);
    view->SetBackgroundColor(background);
    view->SetFitMode(fmWidthAndHeight);
    view->SetTransitionEffect(transitionEffect);
    view->SetAutoFit(true);
    view->SetAutoCenter(true);
    new TPanelFitter(view);
    return view;
}
