/*
 * Draws a busy overlay over a parent widget and allows the overlay to be released from any thread.
 * A process-wide set, guarded by one mutex, records which spinners are alive. The constructor adds
 * the spinner and the destructor removes it, and the deleter schedules deleteLater only for a
 * spinner still in the set. An event filter on the parent keeps the veil fitted and on top through
 * resizes and shows. A timer turns the arc.
 */
#include "host/client/framework/OverlayWaitingSpinner.h"

#include <QEvent>
#include <QPainter>
#include <QSet>

#include <mutex>

namespace vantor {
namespace client {

namespace {
// The spinners alive in the process: a task may release its hold on a spinner from any
// thread, after the spinner's parent took it down.
std::mutex liveMutex;
// A function-local static, so the set is built on its first use. Every access holds liveMutex.
QSet<QObject const*>& liveSpinners()
{
    static QSet<QObject const*> spinners;
    return spinners;
}
} // namespace

void OverlaySpinnerDeleter::operator()(QObject* spinner) const
{
    std::lock_guard<std::mutex> lock(liveMutex);
    // Still alive: its destructor cannot finish while the lock is held, and
    // deleteLater only posts an event to the spinner's thread.
    if (spinner && liveSpinners().contains(spinner))
        spinner->deleteLater();
}

// disabledParent_ is true only when there is a parent to disable, so the destructor re-enables
// only a parent this spinner disabled.
OverlayWaitingSpinner::OverlayWaitingSpinner(QWidget* parent, bool centerOnParent, QString const& text,
                                             bool disableParent)
    : QWidget(parent), text_(text), centerOnParent_(centerOnParent), disabledParent_(disableParent && parent)
{
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        liveSpinners().insert(this);
    }
    // The veil takes mouse events itself, so clicks do not reach the covered widgets.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (parent) {
        parent->installEventFilter(this);
        // Covers the parent at once. The event filter follows the parent's later size changes.
        setGeometry(parent->rect());
        if (disabledParent_)
            parent->setEnabled(false);
    }
    // Every 80 ms the arc moves 30 degrees on, which makes a full turn in 12 ticks, or 960 ms.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    timer_.start();
    raise();
    show();
}

// The spinner leaves the set first, under the lock, so from then on a deleter in another thread
// leaves it alone.
OverlayWaitingSpinner::~OverlayWaitingSpinner()
{
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        liveSpinners().remove(this);
    }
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
    // Events pass on unchanged. The filter only reacts to them and never consumes one.
    return QWidget::eventFilter(watched, event);
}

void OverlayWaitingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(255, 255, 255, 160));
    const int size = 48;
    // Without centring, the centre is fixed at (48, 48), so the 48-pixel arc starts 24 pixels from
    // the top-left corner.
    QPoint centre = centerOnParent_ ? rect().center() : QPoint(size, size);
    QRect arc(centre.x() - size / 2, centre.y() - size / 2, size, size);
    painter.setPen(QPen(QColor(0x1e, 0x6f, 0xb8), 5, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. The start is negated, so a growing angle_ moves the
    // arc clockwise. The 270-degree span leaves a 90-degree gap that appears to turn.
    painter.drawArc(arc, -angle_ * 16, 270 * 16);
    if (!text_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // The text box is two lines high and starts 8 pixels below the arc, across the full width.
        painter.drawText(QRect(0, arc.bottom() + 8, width(), 2 * fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop,
                         text_);
    }
}

} // namespace client
} // namespace vantor
