#pragma once
// The white sheet of a preview window: its painting is the page routine the window gives it.

#include <QWidget>

#include <functional>

class QPainter;

namespace print {

class PaperPanel : public QWidget {
public:
    explicit PaperPanel(std::function<void(QPainter &)> draw, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void(QPainter &)> draw_;
};

} // namespace print
