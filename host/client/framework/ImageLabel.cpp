/*
 * Paints the picture scaled into the contents rectangle, keeping its aspect ratio, and centred.
 * When the text is visible, it paints a translucent white wash over the picture, then the text
 * wrapped and centred in a font shrunk to fit. Enter and leave events track hovering, which
 * decides visibility unless the text is shown always, and every setter repaints.
 */
#include "host/client/framework/ImageLabel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vantor {
namespace client {

ImageLabel::ImageLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

ImageLabel::~ImageLabel() = default;

void ImageLabel::setImage(QPixmap const& pixmap)
{
    image_ = pixmap;
    update();
}

void ImageLabel::setImage(QImage const& image)
{
    setImage(QPixmap::fromImage(image));
}

void ImageLabel::setShowText(bool show)
{
    showText_ = show;
    update();
}

void ImageLabel::setShowTextAlways(bool always)
{
    showTextAlways_ = always;
    // Showing always implies showing; turning it off leaves showText_ as it was.
    if (always)
        showText_ = true;
    update();
}

bool ImageLabel::isTextVisible() const
{
    // Empty text is never drawn, even when the text is shown always.
    return showText_ && !text().isEmpty() && (showTextAlways_ || hovered_);
}

QFont ImageLabel::textFont() const
{
    // Smaller than this the text is no longer legible; it is clipped then.
    constexpr qreal minimumPointSize = 7;
    QFont fitted = font();
    const QRect area = contentsRect();
    const auto fits = [&](QFont const& candidate) {
        // Asks how large the wrapped text would be if laid into the contents rectangle.
        const QRect needed = QFontMetrics(candidate).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text());
        return needed.width() <= area.width() && needed.height() <= area.height();
    };
    // Steps down one point at a time but not below 7. A 12pt font that first fits at 9pt is tried
    // at 12, 11, 10 and 9. If 7pt still does not fit, the loop stops and the text clips.
    while (fitted.pointSizeF() > minimumPointSize && !fits(fitted))
        fitted.setPointSizeF(std::max(minimumPointSize, fitted.pointSizeF() - 1));
    return fitted;
}

void ImageLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!image_.isNull()) {
        const QPixmap scaled = image_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Places the scaled picture's centre on the contents' centre. For example, a 100x50
        // picture in a 100x100 area at the origin is drawn 25 pixels down.
        const QPoint origin = contentsRect().center() - scaled.rect().center();
        painter.drawPixmap(origin, scaled);
    }
    if (isTextVisible()) {
        if (!image_.isNull())
            painter.fillRect(contentsRect(), QColor(255, 255, 255, 160));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.setFont(textFont());
        painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
}

void ImageLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the label counts, so pressing and dragging out is not a click.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->pos()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ImageLabel::enterEvent(QEvent* event)
{
    hovered_ = true;
    update();
    QLabel::enterEvent(event);
}

void ImageLabel::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QLabel::leaveEvent(event);
}

} // namespace client
} // namespace vantor
