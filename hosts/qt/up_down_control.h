// An up-down control: two small arrow buttons beside a buddy edit box. Each
// step starts from the buddy's number when that is an integer within the
// range (else from the control's own position), stops at the limits without
// wrapping and writes the new position into the buddy as a plain decimal.
// The arrow keys step it while the buddy has the focus. It takes no focus.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace velno::qt {

class UpDownControl : public QWidget {
  public:
    UpDownControl(QLineEdit* buddy, QWidget* parent);

    void SetRange(int minimum, int maximum);
    /// Sets the position only; the buddy's text is left as it is.
    void SetPos(int position);
    int Pos() const { return position_; }
    void Step(int delta);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

}  // namespace velno::qt
