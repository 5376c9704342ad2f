/*
 * Draws a translucent white overlay over its parent widget with a rotating arc and an optional
 * caption under it, for as long as the object lives. The constructor installs an event filter on
 * the parent so the overlay follows the parent's size and stays on top. A timer turns the arc's
 * angle and repaints. The destructor removes the filter and enables the parent again, but only
 * when the constructor disabled it.
 */
#include "host/client/OverlayWaitingSpinner.h"

#include <QEvent>
#include <QPainter>

namespace vantor {
namespace client {

OverlayWaitingSpinner::OverlayWaitingSpinner(QWidget* parent, bool centerOnParent, QString const& text,
                                             bool disableParent)
    : QWidget(parent), text_(text), centerOnParent_(centerOnParent), disabledParent_(disableParent && parent)
{
    // With this attribute false the overlay receives the mouse events itself, so clicks on it do
    // not reach the parent's widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        // disabledParent_ is true only when a parent exists and disabling was asked for, so the
        // destructor re-enables only a parent it disabled.
        if (disabledParent_)
            parent->setEnabled(false);
    }
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Each 80 ms tick adds 30 degrees, so 12 ticks (0.96 s) make one full turn, and the angle
        // stays in 0..330.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    timer_.start();
    raise();
    show();
}

OverlayWaitingSpinner::~OverlayWaitingSpinner()
{
    if (auto parent = parentWidget()) {
        parent->removeEventFilter(this);
        if (disabledParent_)
            parent->setEnabled(true);
    }
}

bool OverlayWaitingSpinner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayWaitingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(255, 255, 255, 160));
    const int size = 48;
    // Without centering, the arc's centre is at (48, 48), which puts the arc near the top-left
    // corner.
    QPoint centre = centerOnParent_ ? rect().center() : QPoint(size, size);
    QRect arc(centre.x() - size / 2, centre.y() - size / 2, size, size);
    painter.setPen(QPen(QColor(0x1e, 0x6f, 0xb8), 5, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, and a negative start angle runs clockwise. The
    // 270-degree span leaves a 90-degree gap that makes the rotation visible.
    painter.drawArc(arc, -angle_ * 16, 270 * 16);
    if (!text_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, arc.bottom() + 8, width(), 2 * fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop,
                         text_);
    }
}

} // namespace client
} // namespace vantor
