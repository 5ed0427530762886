/*
 * Stands in for a real progress display in tests, logging the calls made on it while keeping the
 * state a real one would show.
 */
#pragma once

#include "platform/progress.h"

#include <QStringList>
#include <vector>

namespace corvana::test {

// Records what a progress display was told, in order.
class RecordingProgress final : public ProgressDisplay
{
public:
    struct Value
    {
        float value;
        bool taken;
    };
    int begins = 0, ends = 0, refreshes = 0;
    std::vector<Value> values;
    QStringList labels;
    float bar = 0;
    QString label;

    void begin() override
    {
        ++begins;
        bar = 0;
    }
    bool setValue(float value) override
    {
        // Both ends count, so 0 and 100 are taken; NaN fails the comparisons and is refused. A
        // refused value is still logged, but leaves bar as it was.
        const bool taken = value >= 0 && value <= 100;
        values.push_back({value, taken});
        if (taken)
            bar = value;
        return taken;
    }
    void setLabel(const QString& text) override
    {
        labels.append(text);
        label = text;
    }
    void refresh() override { ++refreshes; }
    void end() override
    {
        ++ends;
        label.clear();
        bar = 0;
    }
};

} // namespace corvana::test
