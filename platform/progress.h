#pragma once

#include <QString>

#include <algorithm>

namespace corvana {

// The progress display: a bar from 0 to 100 and a status label.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    // Range 0 to 100, bar at 0.
    virtual void begin() = 0;
    // Like the bar control, refuses a value outside its range; returns whether it was taken.
    virtual bool setValue(float value) = 0;
    virtual void setLabel(const QString& text) = 0;
    // Repaints the window when what the bar or the label shows has changed.
    virtual void refresh() = 0;
    // At rest again: empty label, bar at 0.
    virtual void end() = 0;
};

// For work done where nobody watches: takes every value, shows nothing.
class NoProgress final : public ProgressDisplay
{
public:
    void begin() override {}
    bool setValue(float) override { return true; }
    void setLabel(const QString&) override {}
    void refresh() override {}
    void end() override {}
};

// Rounds to the nearest whole number, an exact half to the even neighbour.
long long RoundHalfEven(double value);

// Whether the share is due to be shown again at a place (a byte, a record) of a whole: a
// 4096th of the whole is a finer step than the bar's pixel or the label's percent, so the
// share need not be worked out more often than that. The first place is always due.
class ShowSteps
{
public:
    explicit ShowSteps(qsizetype whole) : m_every(std::max<qsizetype>(1, whole / 4096)) {}
    bool due(qsizetype at)
    {
        if (at < m_next)
            return false;
        m_next = at + m_every;
        return true;
    }

private:
    qsizetype m_every;
    qsizetype m_next = 0;
};

// Shows a share in percent as the bar's value and as "<prefix><whole number> %".
// The label text is only rebuilt when its number changes.
class PercentProgress
{
public:
    PercentProgress(ProgressDisplay& display, QString prefix)
        : m_display(display), m_prefix(std::move(prefix))
    {
    }
    void show(double share);

private:
    ProgressDisplay& m_display;
    QString m_prefix;
    long long m_shown = 0;
    bool m_any = false;
};

} // namespace corvana
