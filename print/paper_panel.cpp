/*
 * A plain widget with a white background whose whole painting is the routine passed to it at
 * construction.
 */
#include "paper_panel.h"

#include <QPainter>

namespace print {

PaperPanel::PaperPanel(std::function<void(QPainter &)> draw, QWidget *parent) : QWidget(parent), draw_(std::move(draw))
{
    // With autofill the widget's white window colour is painted before `draw_` runs.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void PaperPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw_(painter);
}

} // namespace print
