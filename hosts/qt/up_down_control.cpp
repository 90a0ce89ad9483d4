// The up-down control beside the port edit box.
#include "up_down_control.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace velno::qt {

UpDownControl::UpDownControl(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent), buddy_(buddy), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* button : {up_, down_}) {
        // Clicking an arrow leaves the focus in the edit box, so typing and the arrow keys go on
        // working there; auto-repeat makes a held button keep emitting clicked, one Step each
        // time.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    QObject::connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    QObject::connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    setFocusPolicy(Qt::NoFocus);
    buddy_->installEventFilter(this);
}

// Leaves position_ as it is until the next SetPos or Step clamps it. Both use std::clamp, which
// needs minimum <= maximum.
void UpDownControl::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

void UpDownControl::SetPos(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void UpDownControl::Step(int delta) {
    if (!isEnabled()) {
        return;
    }
    bool isNumber = false;
    const int typed = buddy_->text().trimmed().toInt(&isNumber);
    // With range 1..99 and position_ 5, a typed "42" stepped up gives 43, while "150" or an empty
    // box is ignored and gives 6.
    if (isNumber && typed >= minimum_ && typed <= maximum_) {
        position_ = typed;
    }
    position_ = std::clamp(position_ + delta, minimum_, maximum_);
    buddy_->setText(QString::number(position_));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            // Consumes the key, so the line edit never handles it, even when Step did nothing
            // because the control is disabled.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: height 21 splits into 10 and 11.
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace velno::qt
