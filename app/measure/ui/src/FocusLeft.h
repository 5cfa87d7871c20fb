#pragma once

// Runs an action when the user moves the focus off a control (Tab, a click elsewhere, Return),
// never when its window merely goes inactive or away: a sheet being closed takes the focus
// from its pages while it is already half gone.
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QObject>

#include <functional>
#include <utility>

class FocusLeftFilter final : public QObject
{
public:
    FocusLeftFilter(QLineEdit* edit, std::function<void()> action)
        : QObject(edit), m_action(std::move(action))
    {
        // An editable combo box keeps the focus itself and hands its focus events to its line
        // edit directly, past any filter there: the box is the one to watch.
        auto* combo = qobject_cast<QComboBox*>(edit->parentWidget());
        QWidget* watched = combo && combo->lineEdit() == edit ? static_cast<QWidget*>(combo) : edit;
        watched->installEventFilter(this);
        connect(edit, &QLineEdit::returnPressed, this, [this] { m_action(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_action();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

inline void OnFocusLeft(QLineEdit* edit, std::function<void()> action)
{
    new FocusLeftFilter(edit, std::move(action));
}
