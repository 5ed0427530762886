#pragma once

#include <QLineEdit>

namespace corvana {

// The find field above the title list: Down goes on to the list, Esc asks to clear and close it.
class FindBar final : public QLineEdit
{
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent);

signals:
    void downPressed();
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace corvana
