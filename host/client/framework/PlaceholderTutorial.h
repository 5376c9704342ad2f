#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vantor {
namespace client {

// What an editor area shows while nothing is selected: a title, an optional
// explanation and optional widgets (buttons that lead on), centred. The condition
// decides whether it is shown (updatePlaceholder()).
class PlaceholderTutorial : public QWidget
{
    Q_OBJECT

public:
    PlaceholderTutorial(QWidget* parent, QString const& title, QString const& text = QString(),
                        QList<QWidget*> widgets = {}, std::function<bool()> condition = [] { return true; },
                        bool centered = true);
    ~PlaceholderTutorial() override;

    void updatePlaceholder();
    QString title() const;
    QString text() const;

private:
    QLabel* title_;
    QLabel* text_;
    std::function<bool()> condition_;
};

} // namespace client
} // namespace vantor
