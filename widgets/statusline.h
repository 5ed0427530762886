#pragma once

#include <QLabel>
#include <QStringList>

namespace corvana {

// A status bar text that is never cut: it shows the longest of its forms that fits its
// width, and never gets narrower than the shortest. The full explanation is its tooltip.
class StatusLine final : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // forms: longest first. explanation: the tooltip; the first form when empty.
    void setForms(const QStringList& forms, const QString& explanation = {});
    const QStringList& forms() const { return m_forms; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int widthOf(const QString& text) const;
    void pick();

    QStringList m_forms;
};

} // namespace corvana
