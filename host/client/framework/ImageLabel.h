#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace vantor {
namespace client {

// A clickable photo: shows a picture scaled into the label, and its text ("Add photo")
// over the picture while the mouse is on it, or always (setShowTextAlways). Clicks
// count only while the label is enabled.
class ImageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ImageLabel(QWidget* parent = nullptr);
    ~ImageLabel() override;

    void setImage(QPixmap const& pixmap);
    void setImage(QImage const& image);
    QPixmap image() const { return image_; }

    // Whether the text is shown at all (on hover), and whether always.
    void setShowText(bool show);
    void setShowTextAlways(bool always);
    bool showsText() const { return showText_; }
    bool showsTextAlways() const { return showTextAlways_; }
    // Whether the text is drawn now.
    bool isTextVisible() const;
    // The font the text is drawn with: the label's font, made smaller when the text,
    // wrapped at its spaces, would not fit into the label (a long word, a long text).
    QFont textFont() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap image_;
    bool showText_ = false;
    bool showTextAlways_ = false;
    bool hovered_ = false;
};

} // namespace client
} // namespace vantor
