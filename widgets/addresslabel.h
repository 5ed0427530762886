#pragma once

#include <QLabel>

namespace corvana {

// One line with the current entry's folder path and address, cut in the middle when it does
// not fit (the whole line in its tooltip), and selectable with the mouse.
class AddressLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit AddressLabel(QWidget* parent);

    void setAddress(const QString& folder, const QString& address);
    // The line as a whole, before it is cut to fit.
    QString fullText() const { return m_full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString m_full;
};

} // namespace corvana
