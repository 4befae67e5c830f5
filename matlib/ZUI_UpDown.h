#pragma once

#include <QWidget>

class QToolButton;

// An up-down control: two arrow buttons that report a step of +1 (up) or -1 (down). The owner
// changes its value itself; the control keeps no position of its own.
class ZUI_UpDown : public QWidget {
    Q_OBJECT
public:
    explicit ZUI_UpDown(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

signals:
    void deltaPos(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};
