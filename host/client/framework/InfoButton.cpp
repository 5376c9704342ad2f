/*
 * Makes a flat tool button with a drawn blue circle carrying a white "i". The button shows its
 * help text as a tooltip on hover and, when clicked, just below its bottom-left corner. It never
 * takes keyboard focus.
 */
#include "host/client/framework/InfoButton.h"

#include <QPainter>
#include <QToolTip>

namespace vantor {
namespace client {

namespace {

QIcon infoIcon(QColor const& colour)
{
    // The icon is drawn at 32x32 and scaled down to the 14x14 icon size set on the button.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 30, 30));
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("i"));
    return QIcon(pixmap);
}

} // namespace

InfoButton::InfoButton(QString const& text, QWidget* parent) : QToolButton(parent), text_(text)
{
    setIcon(infoIcon(QColor(0x1e, 0x6f, 0xb8)));
    setIconSize(QSize(14, 14));
    setAutoRaise(true);
    setToolTip(text);
    setCursor(Qt::WhatsThisCursor);
    setFocusPolicy(Qt::NoFocus);
    // QToolTip wants screen coordinates, so the button's local bottom-left corner is mapped to
    // global ones.
    connect(this, &QToolButton::clicked, this, [this] { QToolTip::showText(mapToGlobal(rect().bottomLeft()), text_, this); });
}

InfoButton::~InfoButton() = default;

} // namespace client
} // namespace vantor
