#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace vantor {
namespace client {

// A busy indicator that covers its parent widget while it lives: a veil over the
// parent, a turning arc and a text. With disableParent the parent takes no input
// meanwhile. Tasks keep it (addMaintainedObject) and release it when they end, from
// whatever thread: release it with OverlaySpinnerDeleter, which deletes it later in
// its own thread.
class OverlayWaitingSpinner : public QWidget
{
    Q_OBJECT

public:
    OverlayWaitingSpinner(QWidget* parent, bool centerOnParent = true, QString const& text = QString(),
                          bool disableParent = false);
    ~OverlayWaitingSpinner() override;

    QString text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool centerOnParent_;
    bool disabledParent_;
    int angle_ = 0;
    QTimer timer_;
};

// Deleter of shared pointers that hold a spinner: deletes it later in its own thread.
// A spinner that is already gone (deleted with its parent, e.g. a dialog closed while
// the task that held the spinner still ran) is left alone.
struct OverlaySpinnerDeleter {
    void operator()(QObject* spinner) const;
};

} // namespace client
} // namespace vantor
