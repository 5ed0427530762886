#pragma once

#include "platform/progress.h"

#include <QElapsedTimer>

class QLabel;
class QWidget;

namespace corvana {

class ProgressBar;

// The progress display on the main window: the bar and the status label, repainted when what
// they show has changed, at most once per screen frame. Nothing else on the window changes
// while a command runs.
class WindowProgress final : public ProgressDisplay
{
public:
    WindowProgress(QWidget& client, ProgressBar& bar, QLabel& label);

    void begin() override;
    bool setValue(float value) override;
    void setLabel(const QString& text) override;
    void refresh() override;
    void end() override;

private:
    void fitLabel();

    static constexpr qint64 kFrameMs = 16;
    QWidget& m_client;
    ProgressBar& m_bar;
    QLabel& m_label;
    int m_labelWidth; // as designed: the label grows for its text, never shrinks below this
    QElapsedTimer m_sincePaint;
    int m_paintedBar = -1;
    bool m_labelChanged = false;
    qsizetype m_fittedLength = 0;
};

} // namespace corvana
