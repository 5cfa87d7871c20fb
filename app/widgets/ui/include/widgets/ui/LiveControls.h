#pragma once

// The live-control bars' push button, level meter and fader: small windows of our own over the
// models of LiveControlModels.h, drawn in one look so that the control panel and the I/O
// manager bar read as one family.
#include "widgets/LiveControlModels.h"

#include <QWidget>

#include <functional>

class CTavoButtonCtrl : public QWidget
{
public:
    explicit CTavoButtonCtrl(QWidget* parent = nullptr, const QString& caption = {});

    bool GetValue() const { return m_model.GetValue(); }
    void SetValue(bool pressed);
    QString GetCaption() const;
    void SetCaption(const QString& caption);
    QSize sizeHint() const override { return QSize(72, 26); }

    // Event -600, after the value changed over.
    void OnClicked(std::function<void()> handler) { m_onClicked = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CTavoButtonModel m_model;
    std::function<void()> m_onClicked;
};

class CTavoMeterCtrl : public QWidget
{
public:
    explicit CTavoMeterCtrl(QWidget* parent = nullptr);

    void SetLabel(short channel, const QString& text);
    void SetLevel(short channel, double level);
    void SetClip(short channel, short on);
    short GetDbOffset() const { return m_model.GetDbOffset(); }
    void SetDbOffset(short offset);
    const CTavoMeterModel& Model() const { return m_model; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CTavoMeterModel m_model;
};

class CTavoFaderCtrl : public QWidget
{
public:
    explicit CTavoFaderCtrl(QWidget* parent = nullptr);

    double GetValue() const { return m_model.GetValue(); }
    // No event: only the user's moves raise it.
    void SetValue(double value);
    double GetStep() const { return m_model.GetStep(); }
    void SetStep(double step) { m_model.SetStep(step); }
    short GetDbOffset() const { return m_model.GetDbOffset(); }
    void SetDbOffset(short offset);
    QSize sizeHint() const override { return QSize(72, 200); }
    // The groove the knob travels, in widget coordinates.
    QRect Groove() const;

    // Event 1 with the new value.
    void OnValueChanged(std::function<void(double)> handler) { m_onChanged = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MoveTo(int y);

    void Changed();

    CTavoFaderModel m_model;
    std::function<void(double)> m_onChanged;
};
