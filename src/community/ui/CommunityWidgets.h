// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small widgets of the upload dialogs: a picture fitted into its box, a
// progress bar whose caption the dialog builds, and a label that acts like a
// link when clicked.
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <functional>

class TCommunityImageView : public QWidget {
    Q_OBJECT
public:
    explicit TCommunityImageView(QWidget *parent = nullptr);
    // Scaled down, never up, keeping its proportions, centred.
    void SetImage(const QImage &image);
    // The picture of the file, decoded at the size the box needs; a file
    // that cannot be read leaves the view empty.
    void LoadFile(const QString &fileName);
    // Encoded picture bytes (any format the image layer reads).
    void LoadBytes(const QByteArray &bytes);
    void Clear();
    [[nodiscard]] const QImage &Image() const { return FImage; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage FImage;
};

class TCaptionProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TCaptionProgressBar(QWidget *parent = nullptr);
    // Builds the caption shown on the bar; the bar's own percentage without one.
    std::function<QString()> Caption;
    [[nodiscard]] QString text() const override;
    // Sets the position, kept within the bar's range.
    void SetPosition(qint64 position);
};

// The service's name as its logo, large and in its own colour.
void ShowServiceLogo(QLabel &logo, const QString &name, const QColor &color);

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(QWidget *parent = nullptr);
signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
