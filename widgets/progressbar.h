#pragma once

#include <QProgressBar>

namespace corvana {

// A progress bar with a fractional value, refusing values outside its range. A new value is
// painted with the next frame, not at once.
class ProgressBar final : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent);

    float Min() const { return m_min; }
    float Max() const { return m_max; }
    float Value() const { return m_value; }
    void SetRange(float min, float max);
    bool SetValue(float value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showValue();

    float m_min = 0;
    float m_max = 100;
    float m_value = 0;
};

} // namespace corvana
